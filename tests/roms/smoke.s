@ Smallest test ROM: leaves 0 in r12 and spins.
    .text
    .arm
    .global main
main:
    mov     r12, #0
1:  b       1b
