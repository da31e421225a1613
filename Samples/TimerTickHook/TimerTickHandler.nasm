; Real-mode handler for INT 1Ch, the user timer tick that the BIOS's INT 08h
; handler calls about 18.2 times a second.
;
; Visible work: a spinner in the top-right corner of the colour text screen
; (row 0, column 79) turns one step every eight ticks, driven by the BIOS
; tick count at 0040:006C. Then the handler chains to the INT 1Ch handler
; that was installed before it, through the link in its first four bytes.
;
; Layout of the image, as the installer expects it:
;   bytes 0-3  link: offset word, then segment word of the previous vector,
;              written by the installer before the copy is made
;   byte 4     entry point
; The copy runs with byte 0 at offset 0 of its code segment, so labels are
; addressed as CS-relative offsets from the start of the image. The handler
; needs no writable state of its own: the legacy region may be write
; protected once the copy is in place.

bits 16

BDA_SEGMENT       equ 0x0040
BDA_TIMER_TICKS   equ 0x006C      ; 32-bit tick count since midnight
TEXT_SEGMENT      equ 0xB800      ; colour text mode, 80 columns
SPINNER_CELL      equ 79 * 2      ; row 0, column 79: character byte

; The image is modified in place by the installer, so it lives in writable
; data, not in the producer's code section.
section .data

global gTimerTickHandler
global gTimerTickHandlerSize

gTimerTickHandler:
Link:
    dw 0                          ; offset of the previous vector
    dw 0                          ; segment of the previous vector

Entry:
    push ds
    push ax
    push bx

    mov ax, BDA_SEGMENT
    mov ds, ax
    mov bx, [BDA_TIMER_TICKS]
    shr bx, 3                     ; one step per eight ticks
    and bx, 3
    mov al, [cs:bx + Spinner - gTimerTickHandler]

    mov bx, TEXT_SEGMENT
    mov ds, bx
    mov [SPINNER_CELL], al

    pop bx
    pop ax
    pop ds
    ; Chain: far jump through the link, with the caller's registers and
    ; flags as they were on entry.
    jmp far [cs:Link - gTimerTickHandler]

Spinner:
    db '|', '/', '-', '\'

TimerTickHandlerEnd:

; Size of the image in bytes, link included. A flat build is the image
; alone: its size is the file's.
%ifndef FLAT_IMAGE
gTimerTickHandlerSize:
    dd TimerTickHandlerEnd - gTimerTickHandler
%endif
