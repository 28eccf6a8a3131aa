@ Built-in BIOS calls made by real SWI instructions: Div from ARM, Sqrt from
@ Thumb, and VBlankIntrWait with an interrupt handler reached through the
@ built-in dispatcher. r12 ends as 0, or the number of the failed check.
    .text
    .arm
    .global main
main:
    @ 1: Div 7 / -2 = -3 remainder 1, |quotient| 3
    mov     r12, #1
    mov     r0, #7
    mvn     r1, #1
    swi     0x060000
    mvn     r2, #2
    cmp     r0, r2
    bne     done
    cmp     r1, #1
    bne     done
    cmp     r3, #3
    bne     done

    @ 2: Sqrt 0xFFFFFFFF = 65535, called from Thumb
    mov     r12, #2
    adr     r0, thumb_sqrt + 1
    bx      r0
    .thumb
    .align  1
thumb_sqrt:
    mov     r0, #0
    mvn     r0, r0
    swi     8
    ldr     r1, =65535
    cmp     r0, r1
    bne     thumb_done
    ldr     r0, =arm_wait
    bx      r0
thumb_done:
    ldr     r0, =done
    bx      r0
    .pool

    @ 3: three VBlankIntrWait calls, each woken by exactly one handled VBlank
    .arm
    .align  2
arm_wait:
    mov     r12, #3
    ldr     r0, =0x03007FFC
    ldr     r1, =irq_handler
    str     r1, [r0]
    mov     r0, #0x04000000
    mov     r1, #8
    strh    r1, [r0, #4]            @ DISPSTAT: VBlank interrupt
    add     r2, r0, #0x200
    mov     r1, #1
    strh    r1, [r2]                @ IE: VBlank
    strh    r1, [r2, #8]            @ IME
    mov     r4, #0
1:  swi     0x050000
    add     r4, r4, #1
    cmp     r4, #3
    blo     1b
    ldr     r0, =0x03007000
    ldr     r1, [r0]
    cmp     r1, #3
    bne     done
    mov     r0, #0x04000000
    ldrh    r1, [r0, #6]            @ woken at the start of VBlank
    cmp     r1, #160
    bne     done
    mov     r12, #0
done:
    b       done

irq_handler:
    add     r2, r0, #0x200
    ldrh    r1, [r2, #2]
    strh    r1, [r2, #2]            @ acknowledge
    ldr     r3, =0x03007FF8
    ldrh    r0, [r3]
    orr     r0, r0, r1
    strh    r0, [r3]                @ tell the BIOS which interrupt came
    ldr     r3, =0x03007000
    ldr     r0, [r3]
    add     r0, r0, #1
    str     r0, [r3]
    bx      lr
    .pool
