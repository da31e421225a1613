; Counts its entries in both bytes of the word at 0000:04F0 (the BIOS data area's
; intra-application bytes) and chains through its link.
bits 16

COUNT equ 0x4F0

Link:
    dw 0, 0

Entry:
    push ds
    push ax
    xor ax, ax
    mov ds, ax
    add word [COUNT], 0x0101              ; both bytes change at every entry
    pop ax
    pop ds
    jmp far [cs:Link]
