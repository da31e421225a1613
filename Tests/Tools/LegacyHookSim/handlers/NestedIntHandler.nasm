; Calls INT 1Bh before it chains to the previous vector: the nested
; interrupt goes through the vector table like the caller's.

bits 16

NESTED_VECTOR equ 0x1B

Link:
    dw 0, 0

Entry:
    int NESTED_VECTOR
    jmp far [cs:Link]
