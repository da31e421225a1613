; Returns to its caller with IRET without chaining. AX comes back as
; AX + BX, and CX as FLAGS on entry, so that a caller sees both what its
; registers carried in and what the processor's interrupt entry did to IF
; and TF.

bits 16

Link:
    dw 0, 0

Entry:
    pushf
    pop cx
    add ax, bx
    iret
