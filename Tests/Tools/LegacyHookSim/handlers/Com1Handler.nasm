; Sends the caller's AL on COM1 once the transmit holding register is empty,
; then returns with IRET.

bits 16

COM1_BASE   equ 0x3F8
UART_THR    equ 0             ; transmit holding register (DLAB 0)
UART_LSR    equ 5             ; line status register
LSR_THRE    equ 0x20          ;   transmit holding register empty

Link:
    dw 0, 0

Entry:
    push dx
    push ax
    mov dx, COM1_BASE + UART_LSR
.wait:
    in al, dx
    test al, LSR_THRE
    jz .wait
    pop ax
    push ax
    mov dx, COM1_BASE + UART_THR
    out dx, al
    pop ax
    pop dx
    iret
