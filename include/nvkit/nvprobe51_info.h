/* NVPROBE51's exports beyond the IDE interface: the chip and adapter as the last
 * identification found them, for hosts that show it (the IDE shows it on the Debug page), and
 * pictures of the driver's dialogs. */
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

struct AgSetupRecord;

/* Draws the setup sheet's pages for the texts in `record` (code, 1 or 110, only names the page
 * the IDE would open first; both are drawn) and the modeless window into `folder` as
 * debug51.png, flash51.png and modeless51.png, without waiting for the user. 1 when every
 * picture was written, else 0 after a box that says why. */
uint32_t NVPROBE51_SetupScreenshots(uint32_t code, const struct AgSetupRecord* record,
                                    const char* folder);

#ifdef __cplusplus
}
#endif

#endif
