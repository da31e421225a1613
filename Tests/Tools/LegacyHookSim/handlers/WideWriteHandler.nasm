; Sends the caller's AL on COM1 with a 32-bit OUT, which on the part also
; writes IER, FCR and LCR: a handler breaking the UART's rules.

bits 16

COM1_BASE   equ 0x3F8

Link:
    dw 0, 0

Entry:
    push dx
    push eax
    and eax, 0xFF
    mov dx, COM1_BASE
    out dx, eax
    pop eax
    pop dx
    iret
