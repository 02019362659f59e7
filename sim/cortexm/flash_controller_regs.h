/* Register map of the simulated target's flash controller (NVFC). Plain C so that the flash
 * algorithms built for the target and the simulator share one definition.
 *
 * Flash reads like memory. It changes only through this controller; a store to flash from the
 * core or the debugger is a bus fault. All registers are 32-bit, word access only.
 *
 *  offset  name         access  meaning
 *  0x00    NVFC_KEY     W       unlock: write NVFC_KEY1 then NVFC_KEY2 (KEY1 always starts the
 *                               sequence afresh). Any other value, or KEY2 not right after
 *                               KEY1, sets ERR_KEY and leaves the controller locked. Reads 0.
 *  0x04    NVFC_CTRL    R/W     bit 0 LOCK: reads 1 while locked; writing 1 locks again.
 *  0x08    NVFC_ADDR    R/W     flash address of the next operation (absolute address).
 *  0x0C    NVFC_DATA    R/W     word for NVFC_CMD_PROGRAM.
 *  0x10    NVFC_CMD     W       writing a command starts it:
 *                                 1 ERASE_SECTOR  the sector containing NVFC_ADDR becomes 0xFF
 *                                 2 ERASE_CHIP    all of flash becomes 0xFF
 *                                 3 PROGRAM       NVFC_DATA is written to the word at NVFC_ADDR
 *                                                 (word aligned); programming only clears bits,
 *                                                 a word that would need a 0 turned into a 1 is
 *                                                 left alone and ERR_PROGRAM is set
 *                               other values set ERR_CMD.
 *  0x14    NVFC_STATUS  R/W1C   bit 0 BUSY (read only), bit 1 ERR_LOCKED (command while locked),
 *                               bit 2 ERR_ADDR (outside flash or unaligned), bit 3 ERR_PROGRAM,
 *                               bit 4 ERR_BUSY (command while busy), bit 5 ERR_KEY,
 *                               bit 6 ERR_CMD. Writing 1 to an error bit clears it. A command is
 *                               refused (nothing changes) while any error bit is set.
 *  0x18    NVFC_SECTOR  R       sector size in bytes.
 *  0x1C    NVFC_SIZE    R       flash size in bytes.
 *
 * A sector configured as worn refuses its erase with ERR_PROGRAM.
 * With the optional timing model BUSY stays set for the configured time per sector erase (chip
 * erase: per sector) and per word program; a command written while BUSY is refused with ERR_BUSY.
 * A system reset locks the controller and clears the status. */
#ifndef NVKIT_SIM_FLASH_CONTROLLER_REGS_H
#define NVKIT_SIM_FLASH_CONTROLLER_REGS_H

#define NVFC_BASE 0x40020000u
#define NVFC_WINDOW_SIZE 0x1000u

#define NVFC_KEY_OFFSET 0x00u
#define NVFC_CTRL_OFFSET 0x04u
#define NVFC_ADDR_OFFSET 0x08u
#define NVFC_DATA_OFFSET 0x0Cu
#define NVFC_CMD_OFFSET 0x10u
#define NVFC_STATUS_OFFSET 0x14u
#define NVFC_SECTOR_OFFSET 0x18u
#define NVFC_SIZE_OFFSET 0x1Cu

#define NVFC_KEY1 0x4E564B31u /* "NVK1" */
#define NVFC_KEY2 0x4E564B32u /* "NVK2" */

#define NVFC_CTRL_LOCK 0x1u

#define NVFC_CMD_ERASE_SECTOR 1u
#define NVFC_CMD_ERASE_CHIP 2u
#define NVFC_CMD_PROGRAM 3u

#define NVFC_STATUS_BUSY 0x01u
#define NVFC_STATUS_ERR_LOCKED 0x02u
#define NVFC_STATUS_ERR_ADDR 0x04u
#define NVFC_STATUS_ERR_PROGRAM 0x08u
#define NVFC_STATUS_ERR_BUSY 0x10u
#define NVFC_STATUS_ERR_KEY 0x20u
#define NVFC_STATUS_ERR_CMD 0x40u
#define NVFC_STATUS_ERRORS 0x7Eu

#endif
