/* NvxHidCtrlLib: the NV-Probe adapter's HID reports and the process-wide busy flag.
 *
 * Boolean results are one byte, 1 = true. Entry indexes address the device table filled by the
 * last scan (at most NVX_HID_MAX_DEVICES entries); reader index 0 is the one the drivers use.
 * Report buffers belong to the caller. */
#ifndef NVKIT_NVX_HID_H
#define NVKIT_NVX_HID_H

#include <nvkit/window.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NVX_API __attribute__((visibility("default")))

enum {
  NVX_HID_MAX_DEVICES = 8,
  NVX_HID_TIMEOUT = 0xFFFE,    /* NVX_HIDReportIn: no report within the time-out */
  NVX_HID_MAX_REQUEST = 1024,  /* NVX_HIDReportIn: longest request */
  NVX_HID_MONITOR1_TAG = 1125, /* NvCopyData.dwData of monitor 1's reports */
  NVX_HID_MONITOR2_TAG = 1126  /* ... and of monitor 2's */
};

/* When this environment variable names a USB serial number, a scan counts only the adapter
 * with that serial: a host picks one of several attached adapters by setting it before the
 * driver opens the adapter. Unset or empty, every matching adapter counts. */
#define NVX_HID_SERIAL_VARIABLE "NV_PROBE_SERIAL"

/* Filled by NVX_GetHIDInfo. */
typedef struct NvxHidInfo {
  uint32_t index;
  uint32_t reserved;
  uint32_t monitorEnable;
  uint16_t vendorId;
  uint16_t productId;
  uint32_t inputReportLength; /* report-ID byte included */
  uint32_t outputReportLength;
  uint32_t featureReportLength;
} NvxHidInfo;

/* The sixteen exports, in ordinal order (ordinals 1 to 16). */
NVX_API uint32_t NVX_GetHIDCount(void);
NVX_API uint8_t NVX_OpenHID(void);
NVX_API uint8_t NVX_CloseHID(void);
/* Null for an index outside the table or a null record. */
NVX_API NvxHidInfo* NVX_GetHIDInfo(NvxHidInfo* info, uint32_t index);
NVX_API uint8_t NVX_OpenHIDMonitor1(uint32_t index);
NVX_API uint8_t NVX_OpenHIDMonitor2(uint32_t index);
/* Sends one output report made of report ID 0 and up to (output length - 1) bytes of data, the
 * rest zero; returns the bytes written (the output report length) or 0. */
NVX_API uint32_t NVX_HIDReportOut(uint32_t index, const uint8_t* data, uint32_t length,
                                  uint32_t timeoutMs);
NVX_API uint8_t NVX_CloseHIDMonitor1(void);
NVX_API uint8_t NVX_CloseHIDMonitor2(void);
NVX_API uint8_t NVX_OpenHIDWithID(uint16_t vendorId, uint16_t productId);
NVX_API uint8_t NVX_ToRegisterHwnd(HWND window);
/* Reads input reports until `length` payload bytes are in (at most 64 per report); returns
 * `length` (or the shorter payload of a single report), NVX_HID_TIMEOUT on time-out, 0 on
 * failure or for a request longer than NVX_HID_MAX_REQUEST. */
NVX_API uint32_t NVX_HIDReportIn(uint32_t index, uint8_t* buffer, uint32_t length,
                                 uint32_t timeoutMs);
/* `report` starts with the report ID and holds the device's feature report length. */
NVX_API uint8_t NVX_HIDSetFeature(uint16_t vendorId, uint16_t productId, const uint8_t* report);
NVX_API uint32_t NVX_HIDReportOutSetFeature(uint32_t index, const uint8_t* data, uint32_t length);
NVX_API uint8_t NVX_SetCommtex_Status(uint32_t value);
NVX_API uint8_t NVX_Commtex_Status(void);

/* Beyond the sixteen. */
/* Waits up to `timeoutMs` until the busy flag is clear and sets it to 1, as one step; 1 when
 * claimed, 0 on time-out. Release with NVX_SetCommtex_Status(0). */
NVX_API uint8_t NVX_ClaimCommtex(uint32_t timeoutMs);
/* Sets the monitor-enable word of a table entry (cleared again by every scan); a monitor
 * starts only on an entry whose word is non-zero. 0 for an index outside the table. */
NVX_API uint8_t NVX_SetHIDMonitorEnable(uint32_t index, uint32_t enable);
/* Why the last NVX_OpenHIDWithID found a matching device but could not open it (no permission
 * on its node, or "adapter in use by another program (pid 1234)"), as text cut to `size` - 1
 * characters and terminated; "" when it opened or nothing matched. Returns the characters written.
 * NVX_OpenHIDWithID returns 0 in that case. */
NVX_API uint32_t NVX_GetLastOpenError(char* text, uint32_t size);

/* Function types for binding by name at run time. */
typedef uint8_t (*NVX_OpenHIDWithID_Fn)(uint16_t vendorId, uint16_t productId);
typedef uint8_t (*NVX_CloseHID_Fn)(void);
typedef uint32_t (*NVX_HIDReportOut_Fn)(uint32_t index, const uint8_t* data, uint32_t length,
                                        uint32_t timeoutMs);
typedef uint32_t (*NVX_HIDReportIn_Fn)(uint32_t index, uint8_t* buffer, uint32_t length,
                                       uint32_t timeoutMs);
typedef uint8_t (*NVX_SetCommtex_Status_Fn)(uint32_t value);
typedef uint8_t (*NVX_Commtex_Status_Fn)(void);
typedef uint8_t (*NVX_ClaimCommtex_Fn)(uint32_t timeoutMs);
typedef uint32_t (*NVX_GetLastOpenError_Fn)(char* text, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif
