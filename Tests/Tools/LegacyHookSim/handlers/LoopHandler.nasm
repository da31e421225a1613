; Never returns: jumps to itself for as long as it runs.

bits 16

Link:
    dw 0, 0

Entry:
    jmp Entry
