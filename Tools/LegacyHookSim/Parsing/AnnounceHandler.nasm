; Real-mode handler of the default scenario's records: announces itself by
; writing its code segment, which is the copy's address / 16, to the POST
; diagnostic port 0x80, then chains through the link in its first four
; bytes. It keeps every register and the flags as the caller left them.

bits 16

POST_PORT equ 0x80

Link:
    dw 0                          ; offset of the previous vector
    dw 0                          ; segment of the previous vector

Entry:
    push ax
    mov ax, cs
    out POST_PORT, ax
    pop ax
    jmp far [cs:Link]
