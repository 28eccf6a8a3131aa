@ Interrupt entry through the BIOS dispatcher from ARM and from Thumb code
@ (the saved r14 is the next instruction + 4 in both states), and halting
@ with and without IME. Returns 0, or the number of the failed check.
    .text
    .arm
    .global main
main:
    push    {r4-r11, lr}
    ldr     r4, =0x04000200     @ IE; IF at +2, IME at +8
    ldr     r5, =0x04000100     @ timer 0
    ldr     r6, =state
    ldr     r0, =handler
    ldr     r1, =0x03007FFC
    str     r0, [r1]
    mov     r0, #0
    strh    r0, [r4, #8]
    mov     r0, #8              @ IE: timer 0
    strh    r0, [r4]

    @ 1: entry from ARM
    ldr     r0, =0x00C0FFFF     @ reload 0xFFFF, enabled with IRQ: overflows at once
    str     r0, [r5]
    mov     r0, r0
    mov     r0, #1
    strh    r0, [r4, #8]        @ IME on: the interrupt comes before arm_next
arm_next:
    mov     r0, r0
    ldr     r1, [r6]            @ saved r14
    adr     r2, arm_next + 4
    mov     r12, #1
    cmp     r1, r2
    bne     fail
    ldr     r1, [r6, #4]        @ handler runs
    cmp     r1, #1
    bne     fail

    @ 2: entry from Thumb
    mov     r0, #0
    strh    r0, [r4, #8]
    ldr     r0, =thumb_part + 1
    mov     lr, pc
    bx      r0
    ldr     r1, [r6]
    ldr     r2, =thumb_next + 4
    mov     r12, #2
    cmp     r1, r2
    bne     fail
    ldr     r1, [r6, #4]
    cmp     r1, #2
    bne     fail

    @ 3: halt with IME off wakes on VBlank without the handler
    mov     r0, #0
    strh    r0, [r4, #8]
    mov     r0, #1
    strh    r0, [r4]            @ IE: VBlank
    ldr     r1, =0x04000004
    mov     r0, #8
    strh    r0, [r1]            @ DISPSTAT: VBlank IRQ
    ldr     r1, =0x04000301
    strb    r0, [r1]            @ HALTCNT
    ldr     r1, =0x04000006
    ldrh    r0, [r1]
    mov     r12, #3
    cmp     r0, #160            @ woke at the start of VBlank
    bne     fail
    ldr     r1, [r6, #4]
    cmp     r1, #2              @ no handler run
    bne     fail
    ldrh    r0, [r4, #2]
    strh    r0, [r4, #2]        @ acknowledge

    @ 4: halt with IME on runs the handler first
wait_visible:
    ldr     r1, =0x04000006
    ldrh    r0, [r1]
    cmp     r0, #160
    bhs     wait_visible
    mov     r0, #1
    strh    r0, [r4, #8]
    ldr     r1, =0x04000301
    strb    r0, [r1]
    ldr     r1, [r6, #4]
    mov     r12, #4
    cmp     r1, #3
    bne     fail

    mov     r12, #0
fail:
    mov     r0, #0
    strh    r0, [r4, #8]
    mov     r0, r12
    pop     {r4-r11, lr}
    bx      lr
    .pool

    .thumb
    .thumb_func
thumb_part:
    ldr     r1, =0x04000100
    ldr     r0, =0x00C0FFFF
    str     r0, [r1]
    mov     r8, r8
    ldr     r1, =0x04000208
    mov     r0, #1
    strh    r0, [r1]            @ IME on: the interrupt comes before thumb_next
thumb_next:
    mov     r8, r8
    bx      lr
    .pool

    .arm
@ Called by the BIOS dispatcher in IRQ mode; its pushed r14 is at sp + 20.
handler:
    ldr     r1, =state
    ldr     r0, [sp, #20]
    str     r0, [r1]
    ldr     r0, [r1, #4]
    add     r0, r0, #1
    str     r0, [r1, #4]
    ldr     r2, =0x04000100
    mov     r0, #0
    str     r0, [r2]            @ stop timer 0
    ldr     r2, =0x04000202
    ldrh    r0, [r2]
    strh    r0, [r2]            @ acknowledge everything pending
    bx      lr
    .pool

    .bss
    .align 2
state:
    .word   0                   @ saved r14 seen by the last interrupt
    .word   0                   @ handler runs
