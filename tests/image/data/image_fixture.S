/* A tiny Cortex-M image for the image reader tests: code in flash, initialised data whose
   load image follows the code in flash while it runs from RAM, and zero-initialised data
   that takes no file space. */
    .syntax unified
    .thumb
    .section .vectors, "a"
    .word 0x20001000
    .word reset + 1

    .text
    .thumb_func
reset:
    ldr r0, =counter
1:  ldr r1, [r0]
    adds r1, #1
    str r1, [r0]
    b 1b

    .data
counter:
    .word 0x11223344, 0x55667788

    .bss
scratch:
    .space 64
