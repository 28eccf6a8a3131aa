@ Measures the cycles of short instruction sequences with a cascaded timer
@ pair (prescaler 1). Each measurement stores the counter difference across
@ the sequence, including the first timer read, at 0x02000000 onwards, in this
@ order:
@   ROM, default waits:  ARM base, 8 NOPs, 4 LDR from EWRAM, 2 branches
@                        Thumb base, 8 NOPs, 2 branches
@   IWRAM:               ARM base, 8 NOPs, 4 LDR from EWRAM, 4 LDR from ROM
@   ROM, WAITCNT 0x4317: ARM base, 8 NOPs; Thumb base, 8 NOPs
    .text
    .arm

    .macro begin
    ldrh    r5, [r4]
    .endm
    .macro end
    ldrh    r6, [r4]
    sub     r6, r6, r5
    str     r6, [r11], #4
    .endm
    .macro nops8
    .rept 8
    mov     r0, r0
    .endr
    .endm

    @ The same three measurements in the cartridge and in IWRAM.
    .macro base_nops_ewram
    begin
    end
    begin
    nops8
    end
    begin
    .rept 4
    ldr     r0, [r7]
    .endr
    end
    .endm

    .global main
main:
    push    {r4-r11, lr}
    ldr     r4, =0x04000100     @ timer 0
    ldr     r11, =0x02000000
    ldr     r7, =0x02010000     @ EWRAM data
    ldr     r8, =0x08000000     @ ROM data
    mov     r0, #0
    str     r0, [r4]
    str     r0, [r4, #4]
    ldr     r0, =0x00840000     @ timer 1: cascade, enabled
    str     r0, [r4, #4]
    ldr     r0, =0x00800000     @ timer 0: prescaler 1, enabled
    str     r0, [r4]

    bl      rom_arm
    ldr     r0, =rom_thumb + 1
    mov     lr, pc
    bx      r0
    ldr     r0, =iwram_arm
    mov     lr, pc
    bx      r0

    ldr     r0, =0x4317
    add     r1, r4, #0x100
    strh    r0, [r1, #4]        @ WAITCNT
    bl      rom_arm_short
    ldr     r0, =rom_thumb_short + 1
    mov     lr, pc
    bx      r0

    mov     r0, #0
    pop     {r4-r11, lr}
    bx      lr

rom_arm:
    base_nops_ewram
    begin
    b       1f
1:  b       2f
2:  end
    bx      lr

rom_arm_short:
    begin
    end
    begin
    nops8
    end
    bx      lr
    .pool

    .thumb
    .macro tbegin
    ldrh    r0, [r3]
    .endm
    .macro tend offset
    ldrh    r1, [r3]
    sub     r1, r1, r0
    str     r1, [r2, #\offset]
    .endm
    .macro tnops8
    .rept 8
    mov     r8, r8
    .endr
    .endm

    .thumb_func
rom_thumb:
    ldr     r3, =0x04000100
    ldr     r2, =0x02000000 + 4 * 4
    tbegin
    tend    0
    tbegin
    tnops8
    tend    4
    tbegin
    b       1f
1:  b       2f
2:  tend    8
    bx      lr

    .thumb_func
rom_thumb_short:
    ldr     r3, =0x04000100
    ldr     r2, =0x02000000 + 13 * 4
    tbegin
    tend    0
    tbegin
    tnops8
    tend    4
    bx      lr
    .pool

    .section .iwram, "ax"
    .arm
iwram_arm:
    add     r11, r11, #3 * 4    @ after the Thumb results
    base_nops_ewram
    begin
    .rept 4
    ldr     r0, [r8]
    .endr
    end
    bx      lr
