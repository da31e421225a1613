; Writes a byte into its own copy, reads it back into AL and returns with
; IRET. In locked shadow RAM the write is dropped and AL shows the byte the
; copy was made with; in writable memory it shows the byte written.

bits 16

Link:
    dw 0, 0

Entry:
    mov byte [cs:Mark], 0x5A
    mov al, [cs:Mark]
    iret

Mark:
    db 0x11
