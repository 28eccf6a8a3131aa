@ Benchmark workload: an ARM loop running from IWRAM forever (no halting):
@ conditional ALU work, register shifts, multiplies, block transfers.
    .text
    .arm
    .global main
main:
    ldr     r0, =loop
    bx      r0
    .pool

    .section .iwram, "ax"
    .arm
loop:
    ldr     r10, =0x03002000
    mov     r1, #1
    mov     r2, #3
1:  mov     r9, #100
2:  add     r0, r1, r2, lsl #2
    eors    r3, r0, r1, ror r2
    movmi   r3, r3, asr #1
    mul     r4, r3, r2
    stmia   r10, {r0-r4}
    ldmia   r10, {r5-r8}
    adds    r1, r1, r5
    subs    r9, r9, #1
    bne     2b
    b       1b
    .pool
