@ Start-up code of our test ROMs: cartridge header, stacks, IWRAM/EWRAM copy, bss clear, main().
@ When main returns, its result is left in r12 and the ROM spins (the final loop).
    .section .header, "ax"
    .arm
    .global _start
_start:
    b       reset
    .fill   156, 1, 0           @ logo area (not checked by this console)
    .ascii  "TALVENMORTST"      @ title, 12 bytes
    .ascii  "TTST"              @ game code
    .ascii  "01"                @ maker
    .byte   0x96                @ fixed value
    .byte   0, 0                @ unit code, device type
    .fill   7, 1, 0
    .byte   0                   @ version
    .byte   0                   @ complement check, fixed by fix_header.py
    .byte   0, 0
reset:
    mov     r0, #0x12           @ IRQ mode
    msr     cpsr_c, r0
    ldr     sp, =0x03007FA0
    mov     r0, #0x1F           @ System mode
    msr     cpsr_c, r0
    ldr     sp, =0x03007F00
    ldr     r0, =__iwram_load
    ldr     r1, =__iwram_start
    ldr     r2, =__iwram_end
1:  cmp     r1, r2
    ldrlo   r3, [r0], #4
    strlo   r3, [r1], #4
    blo     1b
    ldr     r0, =__ewram_load
    ldr     r1, =__ewram_start
    ldr     r2, =__ewram_end
1:  cmp     r1, r2
    ldrlo   r3, [r0], #4
    strlo   r3, [r1], #4
    blo     1b
    ldr     r1, =__bss_start
    ldr     r2, =__bss_end
    mov     r3, #0
1:  cmp     r1, r2
    strlo   r3, [r1], #4
    blo     1b
    ldr     r0, =main
    mov     lr, pc
    bx      r0
    mov     r12, r0             @ main's result: 0 = passed, else the failed check
2:  b       2b
    .pool
