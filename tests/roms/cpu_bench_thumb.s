@ Benchmark workload: a Thumb loop running from the cartridge forever (no
@ halting): ALU work, IWRAM and ROM loads, stores and branches.
    .text
    .arm
    .global main
main:
    ldr     r0, =loop + 1
    bx      r0
    .pool

    .thumb
    .thumb_func
loop:
    ldr     r4, =0x03001000
    ldr     r5, =table
    mov     r1, #1
1:  mov     r6, #64
2:  ldr     r0, [r4]
    add     r0, r0, r1
    lsl     r2, r0, #3
    eor     r2, r1
    str     r2, [r4, #4]
    ldrh    r3, [r5]
    add     r1, r1, r3
    lsr     r7, r1, #2
    strh    r7, [r4, #8]
    sub     r6, #1
    bne     2b
    add     r5, #2
    b       1b
    .pool
    .align 2
table:
    .rept 256
    .hword  3
    .endr
