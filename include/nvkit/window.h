/* Window-message stand-in shared across module boundaries.
 *
 * A window handle stands for a host object with a procedure. The handle carries its own dispatch
 * functions, so a driver can send or post to a window created in another shared library without
 * any global registry. Contract:
 *  - send: calls the window procedure synchronously on the caller's thread and returns its result.
 *  - post: queues the message for the window's owner and returns at once (1 queued, 0 refused);
 *    the owner's pump delivers it on the owner's thread.
 * Both may be called from any thread. */
#ifndef NVKIT_WINDOW_H
#define NVKIT_WINDOW_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NvWindow NvWindow;
typedef NvWindow* HWND;

struct NvWindow {
  intptr_t (*send)(NvWindow* self, uint32_t message, uintptr_t wParam, intptr_t lParam);
  int (*post)(NvWindow* self, uint32_t message, uintptr_t wParam, intptr_t lParam);
  void* context; /* owned by the window's creator */
};

/* Message numbers with a fixed meaning across modules. */
enum { NV_WM_COPYDATA = 0x004A, NV_WM_USER = 0x0400 };

/* lParam of NV_WM_COPYDATA: points at this record for the duration of the send. */
typedef struct NvCopyData {
  uintptr_t dwData; /* the sender's tag */
  uint32_t cbData;  /* bytes at lpData */
  const void* lpData;
} NvCopyData;

#ifdef __cplusplus
}
#endif

#endif
