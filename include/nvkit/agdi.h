/* AGDI: the interface between a debugger host (the IDE, or nvdebug standing in for it) and a
 * debugger driver (NVPROBE for Cortex-M, NVPROBE51 for 8051).
 *
 * The host loads the driver, calls its exports (AG_Init ... AG_HistFunc, DllUv3Cap, EnumUvARM7 or
 * EnumUv351) and hands it records and callbacks; the driver answers through return values, the
 * host's notification function, the service function of the host's debug-state record and
 * messages to the host's main window.
 *
 * Records are structs with named fields. Pointers are pointer-sized; only the fields the drivers
 * use are defined, plus what a host needs to fill them. Records that the driver hands to the host
 * with a fixed layout (register-window groups and items, menu table, window-state records) keep
 * their field order; groups and items are packed.
 *
 * Ownership: the host owns every record it hands over and keeps it alive for the session; the
 * driver owns the records it hands back (menu table, register-window tables) for as long as it is
 * loaded. Nothing allocated by one side is freed by the other. */
#ifndef NVKIT_AGDI_H
#define NVKIT_AGDI_H

#include <nvkit/window.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------------------------
 * Values
 * ------------------------------------------------------------------------------------------- */

/* A register value handed across the interface (AG_RegAcc, register-window edits, virtual
 * registers). The writer fills the member that fits the register; readers take the same one. */
typedef union AgValue {
  uint8_t u8;
  uint16_t u16;
  uint32_t u32;
  uint64_t u64;
  float f32;
  double f64;
} AgValue;

/* Address record of AG_MemAcc and range record of AG_MemAtt. */
typedef struct AgMemRange {
  uint32_t address; /* start address (AG_MemAcc: the first failing address on return) */
  uint32_t result;  /* AG_MemAcc: 0 when all went well, else as the driver reports;
                       AG_MemAtt type 1: receives 0 */
  uint32_t length;  /* AG_MemAtt type 1: bytes in the range */
  /* AG_MemAtt type 2: the attribute bytes (Cortex-M: uint8_t per byte from the word holding
   * `address`; 8051: the uint16_t attribute word of `address`), or NULL when the driver keeps
   * none there. A separate field because an address cannot hold a host pointer. */
  void* attributes;
} AgMemRange;

/* Cortex-M core register block `RgARMCM`: the AG_AllReg buffer for types 1 and 2 (92 bytes). */
typedef struct RgARMCM {
  uint32_t r[16]; /* R0-R15; r[13] SP, r[14] LR, r[15] PC */
  uint32_t xpsr;
  uint32_t msp;
  uint32_t psp;
  uint32_t reserved;
  uint8_t primask; /* the system-register bytes, in this order in word 20 */
  uint8_t basepri;
  uint8_t faultmask;
  uint8_t control;
  uint32_t cycles[2]; /* 64-bit cycle count, low word first */
} RgARMCM;

/* Cortex-M FPU register block `RgARMFPU`: the AG_AllReg buffer for types 26 and 27 (132 bytes). */
typedef struct RgARMFPU {
  uint32_t s[32];
  uint32_t fpscr;
} RgARMFPU;

/* ---------------------------------------------------------------------------------------------
 * Callbacks the host hands over
 * ------------------------------------------------------------------------------------------- */

/* Notification function (AG_Init 0x0300 item 18): code (AG_NOTIFY_*) and its argument. */
typedef intptr_t (*AgNotifyFn)(uint32_t code, void* argument);

enum AgNotifyCode {
  AG_NOTIFY_PROGRESS = 2,        /* AgProgress*; progress indicator */
  AG_NOTIFY_REGISTER_WINDOW = 3, /* AgRegisterWindow*; describes the register window */
  AG_NOTIFY_RUN_COMMAND = 4,     /* const char*; one IDE command line */
  AG_NOTIFY_NEXT_RANGE = 15,     /* AgDownloadRange* previous or NULL; returns the next range */
  AG_NOTIFY_DEBUG_STATE = 16,    /* NULL; returns the host's AgDebugState* (Cortex-M only) */
  AG_NOTIFY_MESSAGE_BOX = 23,    /* AgMessageBoxRequest*; returns the button (1 OK, 2 Cancel) */
  AG_NOTIFY_SERIAL = 24          /* AgSerialRecord*; AG_Serial type 4 */
};

/* Service function of the debug-state record: code (AG_SERVICE_*) and its argument. */
typedef intptr_t (*AgServiceFn)(uint32_t code, void* argument);

enum AgServiceCode {
  AG_SERVICE_GET_TEXT = 46,         /* const char* name; returns the kept const char* or NULL */
  AG_SERVICE_PUT_TEXT = 47,         /* AgNamedText*; keeps the text under the name */
  AG_SERVICE_REFRESH = 55,          /* argument AG_REFRESH_WINDOWS; refreshes the host's windows */
  AG_SERVICE_STATUS_LINE = 2087,    /* const char*; shows it in the status line ("" clears) */
  AG_SERVICE_OPTIONS_CHANGED = 2097 /* AgOptionsChanged*; options changed during a session */
};

enum { AG_REFRESH_WINDOWS = 483 };

/* Name under which the Cortex-M driver keeps its window positions with the host. */
#define AG_WINDOW_TEXT_NAME "DLGUARM"

/* Record of AG_SERVICE_PUT_TEXT. */
typedef struct AgNamedText {
  const char* name;
  const char* text;
} AgNamedText;

/* Record of AG_SERVICE_OPTIONS_CHANGED. */
typedef struct AgOptionsChanged {
  uint32_t reserved[4];   /* zero */
  const char* driverName; /* "NVPROBE" */
  const char* options;
  uint32_t reserved2; /* zero */
} AgOptionsChanged;

/* Message numbers' wParam values for the main window (message number from item 17). */
enum AgMainWindowWParam {
  AG_WPARAM_SERIAL1 = 3,         /* lParam AgSerialRecord*: serial window 1 */
  AG_WPARAM_SERIAL2 = 4,         /* lParam AgSerialRecord*: serial window 2 */
  AG_WPARAM_SESSION_CLOSED = 5,  /* posted, lParam 0: the driver closed the connection */
  AG_WPARAM_OUTPUT_DOWNLOAD = 6, /* lParam const char*: an output line (download / no windows) */
  AG_WPARAM_OUTPUT = 12          /* lParam const char*: an output line */
};

/* Record of AG_NOTIFY_MESSAGE_BOX. */
typedef struct AgMessageBoxRequest {
  HWND window;
  const char* text;
  const char* caption;
  uint32_t style; /* the Windows message-box style bits */
  uint32_t mode;  /* AG_MESSAGE_BOX_MODE */
} AgMessageBoxRequest;

enum { AG_MESSAGE_BOX_MODE = 1 };

/* Serial record: AG_Serial's output to the host (wParam 3 or 4, or AG_NOTIFY_SERIAL). */
typedef struct AgSerialRecord {
  uint32_t channel;
  const void* data;
  uint32_t kind; /* 1 for AG_Serial type 4, else not set */
  uint32_t reserved;
  uint32_t value;
} AgSerialRecord;

/* Download range (AG_NOTIFY_NEXT_RANGE). A range of length 0 ends the list. The driver may move
 * start, length and data forward as it consumes a range. */
typedef struct AgDownloadRange {
  uint32_t start;
  uint32_t length;
  const uint8_t* data;
  uint32_t total; /* byte count of all ranges */
} AgDownloadRange;

/* Progress record (AG_NOTIFY_PROGRESS). */
typedef struct AgProgress {
  uint32_t job;     /* AG_PROGRESS_* */
  int32_t position; /* percent */
  int32_t low;      /* 0 */
  int32_t high;     /* 100 */
  const char* label;
  const char* line;
} AgProgress;

enum AgProgressJob {
  AG_PROGRESS_START = 1, /* start with label (8051 driver) */
  AG_PROGRESS_CLOSE = 2,
  AG_PROGRESS_SET_POSITION = 3,
  AG_PROGRESS_OPEN = 4, /* open with label and range low..high */
  AG_PROGRESS_SHOW_LINE = 5
};

/* ---------------------------------------------------------------------------------------------
 * Host records
 * ------------------------------------------------------------------------------------------- */

enum {
  AG_PATH_SIZE = 260,
  /* Holds the longest options text a driver writes (8 chain devices, 10 algorithms with full
   * paths). */
  AG_OPTIONS_SIZE = 4096
};

/* Stop record inside the debug-state record: why and where the target stopped. */
typedef struct AgStopRecord {
  uint32_t pc;
  int16_t cause;            /* AG_STOP_* */
  int16_t breakpointNumber; /* -1 when no breakpoint */
  uint32_t pcAgain;
  uint32_t breakpointWord; /* AgBreakpoint.stopWord, or 0 */
} AgStopRecord;

enum AgStopCause {
  AG_STOP_NONE = 0,
  AG_STOP_BREAKPOINT = 1, /* breakpoint, or an ordinary stop */
  AG_STOP_READ_WATCH = 2,
  AG_STOP_OTHER_WATCH = 4,
  AG_STOP_REQUESTED = 16,
  /* The run or step failed (a command refused or unanswered); the driver closes the session and
     its output line names the command and what came back. */
  AG_STOP_FAILED = 32
};

/* Virtual register of the host ("CLOCK"). */
typedef struct AgVirtualRegister AgVirtualRegister;
typedef void (*AgVirtualRegisterChangedFn)(AgVirtualRegister* reg, const AgValue* value);
struct AgVirtualRegister {
  const char* displayName; /* set by the driver ("CORE_CLK") */
  AgValue value;
  AgVirtualRegisterChangedFn onChange; /* set through watchVirtualRegister */
};

enum { AG_VIRTUAL_REGISTER_KIND = 9 };

/* Entry of the host's virtual-register table. */
typedef struct AgVirtualRegisterEntry {
  const char* name;
  uint16_t flags; /* AG_VTR_DRIVER_OWNED is cleared by the Cortex-M driver after connect */
  uint16_t reserved;
} AgVirtualRegisterEntry;

enum { AG_VTR_DRIVER_OWNED = 0x0002 };

/* Device-pack algorithm list of the debug-state record. */
typedef struct AgPackAlgorithms {
  uint32_t count;
  const char* const* paths; /* count FLM paths */
} AgPackAlgorithms;

/* Debug-state record of the host (Cortex-M): from AG_NOTIFY_DEBUG_STATE or the project hand-over.
 */
typedef struct AgDebugState {
  uint32_t flags;              /* AG_STATE_* */
  uint8_t refreshWhileRunning; /* bit 0: refresh the host's windows while the target runs */
  uint32_t statusLine[2];      /* both non-zero when the host has a status line */
  uint32_t runFlags;           /* AG_RUN_BREAKPOINTS_NOT_PLACED is set by the driver */
  AgVirtualRegisterEntry* virtualRegisters;
  uint32_t virtualRegisterCount;
  uint32_t cycleClock; /* clock the cycle conversion is based on */
  /* Virtual registers: find by name and kind (AG_VIRTUAL_REGISTER_KIND), set a value, watch. */
  AgVirtualRegister* (*findVirtualRegister)(const char* name, uint32_t kind);
  void (*setVirtualRegister)(AgVirtualRegister* reg, const AgValue* value);
  void (*watchVirtualRegister)(AgVirtualRegister* reg, AgVirtualRegisterChangedFn onChange);
  /* Non-zero when the operand part of a trace-watch record uses virtual registers. */
  int32_t (*usesVirtualRegisters)(const void* operand);
  AgServiceFn service;
  /* Returns a copy of the path that lives as long as the host (second argument 1). */
  const char* (*keepString)(const char* text, uint32_t mode);
  /* Seconds for a cycle count; NULL when the host offers no conversion. */
  double (*cyclesToSeconds)(uint64_t cycles);
  AgStopRecord stop;
  /* Expands a path (first argument 1) into dest (AG_PATH_SIZE bytes); NULL when not offered. */
  void (*expandPath)(uint32_t mode, const char* source, char* dest);
  const AgPackAlgorithms* packAlgorithms; /* NULL when none */
  /* The driver's window that is active, so that the host routes keyboard input to it; NULL when
   * none is. Written by the driver. */
  HWND activeWindow;
} AgDebugState;

enum AgDebugStateFlag {
  AG_STATE_FLASH_AWARE = 0x10,   /* downloads skip the algorithm table's flash ranges */
  AG_STATE_DOWNLOAD_ONLY = 0x20, /* the session only downloads; no debug windows */
  AG_STATE_THUMB = 0x40          /* mirrors the Thumb bit of xPSR after each register read */
};

enum { AG_RUN_BREAKPOINTS_NOT_PLACED = 0x08 };

/* Record that the project hand-over (DllUv3Cap 109) points at: leads to the debug-state record. */
typedef struct AgTargetLink {
  AgDebugState* debugState;
} AgTargetLink;

/* Project record (EnumUvARM7 / EnumUv351 code 2, DllUv3Cap 109). */
typedef struct AgProjectRecord {
  char path[AG_PATH_SIZE];       /* the driver's path as the project names it */
  char options[AG_OPTIONS_SIZE]; /* options text; rewritten by the driver at session end */
  uint32_t onChipRamStart;
  uint32_t onChipRamSize; /* 0 when the project names no on-chip RAM */
  uint32_t clock;         /* target clock in Hz */
  AgTargetLink* target;   /* NULL when not known */
} AgProjectRecord;

/* Setup record (DllUv3Cap 1 and 110). The driver rewrites `options` in place on OK, never more
 * than optionsSize bytes including the terminating zero. */
typedef struct AgSetupRecord {
  uint32_t reserved;
  const char* path;
  char* options;
  uint32_t optionsSize;
} AgSetupRecord;

/* ---------------------------------------------------------------------------------------------
 * Breakpoints (the host's list; head pointer from AG_Init 0x0300 item 14)
 * ------------------------------------------------------------------------------------------- */

/* Node of a breakpoint condition's expression tree. */
typedef struct AgExpression AgExpression;
struct AgExpression {
  uint8_t kind;        /* AG_EXPR_* */
  AgExpression* left;  /* operand (comparison: left side; pass-through kinds: the operand) */
  AgExpression* right; /* comparison: right side */
  uint32_t value;      /* constant value, or the address a leaf stands for */
};

enum AgExpressionKind {
  AG_EXPR_CONSTANT = 1,
  AG_EXPR_SYMBOL = 9,
  AG_EXPR_ACCESS = 11,  /* pass-through */
  AG_EXPR_CONVERT = 13, /* pass-through */
  AG_EXPR_EQUAL = 39,   /* comparison */
  AG_EXPR_MEMORY = 54
};

typedef struct AgBreakpoint AgBreakpoint;
struct AgBreakpoint {
  AgBreakpoint* next;
  AgBreakpoint* previous;
  uint32_t flags; /* AG_BP_KIND_MASK kind, AG_BP_ENABLED */
  uint32_t address;
  uint32_t accessSize; /* bytes */
  uint16_t accessKind; /* AG_ACCESS_* */
  uint16_t number;
  uint32_t count; /* hits still to go; 1 = stop at the next hit */
  const AgExpression* condition;
  const char* command;    /* run at a hit, or NULL */
  uint8_t savedCode[4];   /* code saved from under a software breakpoint */
  uint8_t softwareKind;   /* AG_SWBP_* */
  uint8_t softwareLength; /* 4 while set */
  uint8_t comparator;     /* hardware comparator index */
  uint8_t matchFlags;     /* AG_BP_VALUE_MATCH */
  uint32_t watchedSource; /* value-match watchpoint: the watched value's source */
  uint32_t matchValue;    /* value-match watchpoint: the value */
  uint32_t stopWord;      /* copied into AgStopRecord.breakpointWord */
};

enum {
  AG_BP_KIND_MASK = 0x0F,
  AG_BP_EXECUTION = 0,
  AG_BP_CONDITIONAL = 1,
  AG_BP_ACCESS = 2,
  AG_BP_ENABLED = 0x10,
  AG_BP_VALUE_MATCH = 0x01,
  AG_ACCESS_READ = 1,
  AG_ACCESS_WRITE = 2,
  AG_ACCESS_READ_WRITE = 3,
  AG_SWBP_NONE = 0,
  AG_SWBP_SET = 2
};

/* Breakpoint bits of a halfword's attribute word as AG_BpInfo reports them (Cortex-M). */
enum { AG_ATTR_BP_ENABLED = 0x400, AG_ATTR_BP_DISABLED = 0x800, AG_ATTR_BP_MASK = 0xF00 };
/* AG_BpInfo result for an address without attributes. */
#define AG_ATTR_NO_PAGE 0x80000000u

/* Breakpoint bits of the 8051 driver's attribute words. */
enum {
  AG51_ATTR_KIND_MASK = 0x0007,
  AG51_ATTR_BP_ENABLED = 0x0008,
  AG51_ATTR_BP_REPORTED = 0x0010,
  AG51_ATTR_BP_DISABLED = 0x0040
};

/* Trace-watch record of AG_Init 0x0400 items 18 and 19. */
typedef struct AgTraceWatch {
  uint32_t address;
  uint32_t size;
  uint8_t operand[256]; /* passed to AgDebugState.usesVirtualRegisters */
  char message[256];    /* receives the refusal text */
} AgTraceWatch;

enum { AG_WATCH_DONE = 1, AG_WATCH_REFUSED = -10 };

/* ---------------------------------------------------------------------------------------------
 * Records the driver hands to the host
 * ------------------------------------------------------------------------------------------- */

#pragma pack(push, 1)
/* Register-window group. */
typedef struct AgRegisterGroup {
  uint8_t reserved;    /* 0 */
  uint8_t displayFlag; /* how the host shows the group (expanded and so on) */
  const char* name;
} AgRegisterGroup;

/* Register-window item (the display function maintains changed .. previousHigh). */
typedef struct AgRegisterItem {
  uint8_t kind;    /* 1 */
  uint16_t group;  /* group index */
  uint16_t number; /* item number */
  char name[16];
  uint8_t isProgramCounter; /* 8051: display byte A */
  uint8_t isEditable;       /* 8051: display byte B */
  uint8_t changed;          /* 1 when the value differed from the previous display */
  uint8_t refreshed;        /* 1 when the text was rewritten */
  char text[32];
  uint32_t previous;
  uint32_t previousHigh;
} AgRegisterItem;
#pragma pack(pop)

/* Display function: request's top four bits select the job (AG_REGWIN_*). */
typedef int32_t (*AgRegisterDisplayFn)(AgRegisterItem* item, uint32_t request);
/* Change function: returns 1 when the value was taken. */
typedef int32_t (*AgRegisterChangeFn)(AgRegisterItem* item, const AgValue* value);

#define AG_REGWIN_REQUEST_MASK 0xF0000000u
#define AG_REGWIN_QUERY 0x40000000u   /* answered with 0x40000000 */
#define AG_REGWIN_REFRESH 0x80000000u /* refresh all values */

/* Register-window description (AG_NOTIFY_REGISTER_WINDOW). */
typedef struct AgRegisterWindow {
  uint32_t groupCount;
  uint32_t itemCount;
  AgRegisterGroup* groups;
  AgRegisterItem* items;
  AgRegisterDisplayFn display;
  AgRegisterChangeFn change;
} AgRegisterWindow;

/* Window-state record of a driver window (8051: dialog record, open = 0). */
typedef struct AgWindowState {
  uint32_t open; /* 1 = was open when the session ended */
  HWND window;   /* NULL while closed */
  uint32_t reserved;
  int32_t left, top, right, bottom; /* screen coordinates; -1 until first placed */
  void (*update)(void);
  void (*close)(void);
} AgWindowState;

/* Menu table entry (AG_Init 0x0300 item 7). */
typedef struct AgMenuEntry AgMenuEntry;
struct AgMenuEntry {
  int32_t kind; /* AG_MENU_* */
  const char* text;
  void (*command)(void);
  uint32_t reserved; /* 0 */
  uint32_t windowId;
  AgWindowState* state; /* NULL for entries without a window */
};

enum AgMenuKind {
  AG_MENU_COMMAND = 1,
  AG_MENU_SUBMENU = 3,
  AG_MENU_SUBMENU_END = -3,
  AG_MENU_END = -1
};

/* ---------------------------------------------------------------------------------------------
 * Codes of the exports
 * ------------------------------------------------------------------------------------------- */

/* Family codes (DllUv3Cap 2, EnumUvARM7 / EnumUv351 code 2). */
enum { AG_FAMILY_CORTEX_M = 7, AG_FAMILY_8051 = 8051 };

/* DllUv3Cap codes. */
enum AgCapabilityCode {
  AG_CAP_SETUP = 1,        /* AgSetupRecord*; settings dialog, Debug page; 1 on OK */
  AG_CAP_FAMILY = 2,       /* family code */
  AG_CAP_PRESENT = 100,    /* 1 */
  AG_CAP_PROJECT = 109,    /* AgProjectRecord*; project hand-over (Cortex-M) */
  AG_CAP_FLASH_SETUP = 110 /* AgSetupRecord*; settings dialog, Flash Download page */
};

/* EnumUvARM7 / EnumUv351 code that hands over the project. */
enum { AG_ENUM_PROJECT = 2 };

/* AG_Init: the code's high byte is the group, the low byte the item (macros, so that a group
 * combines with the item enumerations below in C and C++ alike). */
#define AG_GROUP_MASK 0xFF00u
#define AG_ITEM_MASK 0x00FFu
#define AG_GROUP_CONNECT 0x0100u
#define AG_GROUP_FEATURE 0x0200u
#define AG_GROUP_HANDOVER 0x0300u
#define AG_GROUP_SESSION 0x0400u

/* Items of AG_GROUP_HANDOVER and their arguments. */
enum AgHandoverItem {
  AG_HANDOVER_MENU = 7,              /* AgMenuEntry** receives the menu table */
  AG_HANDOVER_UPDATE_ALL = 8,        /* void (**)(void) receives the update-all function */
  AG_HANDOVER_MODELESS = 9,          /* HWND* of the host's active modeless dialog (kept) */
  AG_HANDOVER_MAIN_WINDOW = 10,      /* HWND */
  AG_HANDOVER_PROBE_ADAPTER = 11,    /* kept; the driver looks for the adapter: 0 found, 1 none */
  AG_HANDOVER_BREAKPOINTS = 14,      /* AgBreakpoint** (the list head) */
  AG_HANDOVER_PC = 15,               /* uint32_t* program-counter variable */
  AG_HANDOVER_MESSAGE_NUMBER = 17,   /* the message number as an integer */
  AG_HANDOVER_NOTIFY = 18,           /* AgNotifyFn */
  AG_HANDOVER_PREPARE_DOWNLOAD = 19, /* 8051: prepare flash download (erase) */
  AG_HANDOVER_FLASH_DOWNLOAD = 20,   /* flash download; 0 done, 1 failed */
  AG_HANDOVER_EXTRA_RECORD = 33      /* AG_EXTRA_RECORD_SIZE bytes, copied and kept */
};

enum { AG_EXTRA_RECORD_SIZE = 546 };

/* Items of AG_GROUP_SESSION. */
enum AgSessionItem {
  AG_SESSION_END = 12,
  AG_SESSION_RESET = 13,
  AG_SESSION_INVALIDATE = 17,
  AG_SESSION_DEFINE_WATCH = 18, /* AgTraceWatch* */
  AG_SESSION_REMOVE_WATCH = 19  /* AgTraceWatch* */
};

/* AG_MemAcc types and results. */
enum {
  AG_MEM_READ = 1,
  AG_MEM_WRITE = 2,
  AG_MEM_DOWNLOAD = 3,
  AG_MEM_READ_CODE = 4,
  AG_MEM_ERASE_CHIP = 12, /* Cortex-M, with a NULL address record */
  AG_MEM_OK = 0,
  AG_MEM_REFUSED = 1, /* fatal flag, or target running without memory access */
  AG_MEM_READ_FAILED = 2,
  AG_MEM_UNKNOWN_TYPE = 3,
  AG_MEM_WRITE_FAILED = 5
};

/* AG_MemAtt types. */
enum { AG_ATT_SET = 1, AG_ATT_LOCATE = 2 };

/* AG_RegAcc types and register indices. */
enum {
  AG_REG_READ = 1,
  AG_REG_WRITE = 2,
  AG_REG_CORE_LAST = 20, /* 0-20: word of RgARMCM */
  AG_REG_FPSCR = 31,
  AG_REG_S0 = 144, /* 144-175: S0-S31 */
  AG_REG_S31 = 175,
  AG_REG_PC = 1280,
  AG51_REG_R7 = 7, /* 0-7: R0-R7 */
  AG51_REG_S3 = 20,
  AG51_REG_DPTR = 24,
  AG51_REG_PC = 0x500
};

/* AG_AllReg types. */
enum { AG_ALL_READ = 1, AG_ALL_WRITE = 2, AG_ALL_READ_FPU = 26, AG_ALL_WRITE_FPU = 27 };

/* AG_GoStep types. */
enum { AG_GO_STOP = 1, AG_GO_STEP = 2, AG_GO_UNTIL = 3, AG_GO_RUN = 4 };

/* AG_BpInfo types. */
enum AgBpInfoType {
  AG_BPINFO_QUERY = 1,
  AG_BPINFO_DISABLE_ALL = 5,
  AG_BPINFO_KILL_ALL = 6,
  AG_BPINFO_QUERY2 = 7,
  AG_BPINFO_ENABLE = 8,
  AG_BPINFO_DISABLE = 9,
  AG_BPINFO_KILL = 10,
  AG_BPINFO_SET = 11,
  AG_BPINFO_NEEDS_HARDWARE = 12
};

/* AG_BreakFunc types. */
enum {
  AG_BREAK_CHANGED = 1,
  AG_BREAK_DELETED = 2,
  AG_BREAK_NONE = 3,
  AG_BREAK_ADDED = 4,
  AG_BREAK_ACCEPT = 5
};

/* AG_BreakFunc result for a refused change while running. */
#define AG_BREAK_REFUSED ((AgBreakpoint*)(intptr_t)-1)

/* AG_Serial types. */
enum { AG_SERIAL_WINDOW1 = 1, AG_SERIAL_WINDOW2 = 2, AG_SERIAL_BEEP = 3, AG_SERIAL_NOTIFY = 4 };

/* AG_HistFunc types (8051). */
enum { AG_HIST_NEXT = 0, AG_HIST_ENTRY = 1, AG_HIST_FILL = 3 };

/* ---------------------------------------------------------------------------------------------
 * Exports
 * ------------------------------------------------------------------------------------------- */

int32_t AG_Init(uint32_t code, void* argument);
uint32_t AG_MemAcc(uint32_t type, uint8_t* data, AgMemRange* range, uint32_t count);
uint32_t AG_MemAtt(uint32_t type, uint32_t value, AgMemRange* range);
uint32_t AG_RegAcc(uint32_t type, uint32_t index, AgValue* value);
uint32_t AG_AllReg(uint32_t type, void* buffer);
uint32_t AG_BpInfo(uint32_t type, uint32_t* address);
AgBreakpoint* AG_BreakFunc(uint32_t type, uint32_t unused, uint32_t* address, AgBreakpoint* bp);
uint32_t AG_GoStep(uint32_t type, uint32_t count, uint32_t* address);
uint32_t AG_Serial(uint32_t type, uint32_t channel, const void* data, uint32_t value);
uint32_t AG_HistFunc(uint32_t type, int32_t index, int32_t direction);
uint32_t DllUv3Cap(uint32_t code, void* record);
uint32_t EnumUvARM7(AgProjectRecord* record, uint32_t code);
uint32_t EnumUv351(AgProjectRecord* record, uint32_t code);

/* The same as function-pointer types, for hosts that look the exports up by name. */
typedef int32_t (*AG_InitFn)(uint32_t, void*);
typedef uint32_t (*AG_MemAccFn)(uint32_t, uint8_t*, AgMemRange*, uint32_t);
typedef uint32_t (*AG_MemAttFn)(uint32_t, uint32_t, AgMemRange*);
typedef uint32_t (*AG_RegAccFn)(uint32_t, uint32_t, AgValue*);
typedef uint32_t (*AG_AllRegFn)(uint32_t, void*);
typedef uint32_t (*AG_BpInfoFn)(uint32_t, uint32_t*);
typedef AgBreakpoint* (*AG_BreakFuncFn)(uint32_t, uint32_t, uint32_t*, AgBreakpoint*);
typedef uint32_t (*AG_GoStepFn)(uint32_t, uint32_t, uint32_t*);
typedef uint32_t (*AG_SerialFn)(uint32_t, uint32_t, const void*, uint32_t);
typedef uint32_t (*AG_HistFuncFn)(uint32_t, int32_t, int32_t);
typedef uint32_t (*DllUv3CapFn)(uint32_t, void*);
typedef uint32_t (*EnumUvFn)(AgProjectRecord*, uint32_t);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(RgARMCM) == 92, "core register block is 23 words");
static_assert(sizeof(RgARMFPU) == 132, "FPU register block is 33 words");
static_assert(offsetof(AgRegisterItem, name) == 5 && offsetof(AgRegisterItem, text) == 25,
              "register item keeps its byte positions");
static_assert(sizeof(AgRegisterItem) == 65, "register item is 65 bytes");
#else
_Static_assert(sizeof(RgARMCM) == 92, "core register block is 23 words");
_Static_assert(sizeof(AgRegisterItem) == 65, "register item is 65 bytes");
#endif

#endif
