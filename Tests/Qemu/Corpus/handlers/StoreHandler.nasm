; Stores AL at ES:DI and the word in CX after it, then returns: a write
; wherever the caller points.
bits 16

Link:
    dw 0, 0

Entry:
    mov [es:di], al
    mov [es:di + 1], cx
    iret
