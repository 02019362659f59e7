/* NVPROBE's exports beyond the IDE interface: what the adapter told the driver at its last
 * identification and the debug units found at connect, for hosts that show them (the IDE shows
 * them on the Debug page instead). */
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

/* One access of NVPROBE_MemorySteps. */
typedef struct NvprobeMemoryStep {
  uint32_t write;   /* 0: read `count` bytes into `data`; 1: write them from `data` */
  uint32_t address; /* a write: whole words, `count` at most 1,024 within one 1 KiB block */
  uint8_t* data;
  uint32_t count;
} NvprobeMemoryStep;

/* The accesses in order, each request sent before the replies of those ahead of it are read,
 * so their frames overlap: only where the adapter promises in-order answers. Data reads bypass
 * the memory image, writes drop what it held of their bytes. 0 done; 1 failed (as AG_MemAcc's
 * failure: the box, and the session ends when the target runs); 2 not offered here (nothing was
 * sent: make the accesses one by one). */
#define NVPROBE_STEPS_DONE 0u
#define NVPROBE_STEPS_FAILED 1u
#define NVPROBE_STEPS_NOT_OFFERED 2u
uint32_t NVPROBE_MemorySteps(NvprobeMemoryStep* steps, uint32_t count);
typedef uint32_t (*NVPROBE_MemoryStepsFn)(NvprobeMemoryStep* steps, uint32_t count);

/* The target's debug units as found at the last connect. */
typedef struct NvprobeDebugUnits {
  char core[32]; /* "Cortex-M0 r0p0", from CPUID */
  uint32_t cpuid;
  uint32_t breakpointComparators; /* FPB code comparators */
  uint32_t watchpointComparators; /* DWT comparators */
} NvprobeDebugUnits;

/* Fills `units`; 1 after a connect that found them, else 0. */
uint32_t NVPROBE_DebugUnits(NvprobeDebugUnits* units);
typedef uint32_t (*NVPROBE_DebugUnitsFn)(NvprobeDebugUnits* units);

/* One field of the Event Counters window (the DWT event counters) as the window shows it. */
typedef struct NvprobeEventCounter {
  char label[12];  /* "CPICNT:", "EXCCNT:", "SLEEPCNT:", "LSUCNT:", "FOLDCNT:" */
  char value[24];  /* register + 256 x overflows in decimal; "" when the counter is off */
  uint8_t enabled; /* its "0" button */
} NvprobeEventCounter;
enum { NVPROBE_EVENT_COUNTERS = 5 };

/* Reads the event counters of the connected target into `counters` (NVPROBE_EVENT_COUNTERS
 * entries) as the window does when it opens; 1 when trace is enabled, else 0 (the fields are
 * then empty, as the window leaves them). */
uint32_t NVPROBE_EventCounters(NvprobeEventCounter* counters);
typedef uint32_t (*NVPROBE_EventCountersFn)(NvprobeEventCounter* counters);

struct AgSetupRecord;

/* Draws the settings sheet that DllUv3Cap `code` (1 or 110) would show for `record`: each page,
 * the algorithm chooser and the three trace windows into `folder` as <name>.png, without waiting
 * for the user.
 * 1 when every picture was written, else 0 after a box that says why. */
uint32_t NVPROBE_SetupScreenshots(uint32_t code, const struct AgSetupRecord* record,
                                  const char* folder);
typedef uint32_t (*NVPROBE_SetupScreenshotsFn)(uint32_t code, const struct AgSetupRecord* record,
                                               const char* folder);

#ifdef __cplusplus
}
#endif

#endif
