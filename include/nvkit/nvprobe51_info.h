/* NVPROBE51's one export beyond the IDE interface: the chip and adapter as the last
 * identification found them, for hosts that show it (the IDE shows it on the Debug page). */
#ifndef NVKIT_NVPROBE51_INFO_H
#define NVKIT_NVPROBE51_INFO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Nvprobe51ChipInfo {
  uint32_t chipId;
  uint16_t firmwareMajor;
  uint8_t firmwareMinor;
  uint8_t hardwareVersion;
  char customerCode[33]; /* 32 lower-case hex digits */
  char deviceName[64];   /* item 1 of the chip line */
  char flashSize[32];    /* item 2 of the chip line */
  char tableVersion[64]; /* [General] Version of the chip table */
} Nvprobe51ChipInfo;

/* Fills `info`; 1 when a chip was identified, else 0. */
uint32_t NVPROBE51_ChipInfo(Nvprobe51ChipInfo* info);
typedef uint32_t (*NVPROBE51_ChipInfoFn)(Nvprobe51ChipInfo* info);

#ifdef __cplusplus
}
#endif

#endif
