; Writes port 0x80 with a byte, a word and a doubleword, then chains: one
; write of each width, as the processor makes them.
bits 16

Link:
    dw 0, 0

Entry:
    push eax
    push dx
    mov dx, 0x80
    mov al, 0x12
    out dx, al
    mov ax, 0x3456
    out dx, ax
    mov eax, 0x789ABCDE
    out dx, eax
    pop dx
    pop eax
    jmp far [cs:Link]
