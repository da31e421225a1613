; Changes every general register it is given and returns with the carry
; set in the flags the INT pushed: what the caller gets back shows each.
bits 16

Link:
    dw 0, 0

Entry:
    add ax, bx
    xchg cx, dx
    not si
    inc di
    push bp
    mov bp, sp
    or word [bp + 6], 1                   ; CF of the caller's flags
    pop bp
    iret
