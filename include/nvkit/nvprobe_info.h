/* NVPROBE's one export beyond the IDE interface: what the adapter told the driver at its last
 * identification, for hosts that show it (the IDE shows it on the Debug page instead). */
#ifndef NVKIT_NVPROBE_INFO_H
#define NVKIT_NVPROBE_INFO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NvprobeAdapterInfo {
  uint32_t idCode; /* target identification code as read; 0xFFFFFFFF when none */
  uint16_t firmwareMajor;
  uint16_t firmwareMinor;
  uint8_t hardwareVersion;
} NvprobeAdapterInfo;

/* Fills `info`; 1 when an adapter answered the last identification, else 0. */
uint32_t NVPROBE_AdapterInfo(NvprobeAdapterInfo* info);
typedef uint32_t (*NVPROBE_AdapterInfoFn)(NvprobeAdapterInfo* info);

#ifdef __cplusplus
}
#endif

#endif
