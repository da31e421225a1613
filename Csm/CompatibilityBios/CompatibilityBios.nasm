; The 16-bit BIOS behind the real-mode vectors: the F000 segment of a
; compatibility module, as far as the hooks' world needs it. The same bytes
; lie at 0xF0000 in the simulator (machine.bios) and under OVMF (the Legacy
; BIOS provider places them before it installs its protocol).
;
; Layout of the segment (offsets from F000:0000; Include/Csm/CompatibilityBios.h
; gives the same addresses to C++):
;   0x0000         signature, a string
;   0x0100 + 4n    the entry of vector n, n = 0..255: four bytes, either an
;                  IRET or a near jump to the vector's handler
;   0x0500         the handlers
; Everything past the last handler is zero up to the end of the segment.
;
; The timer: channel 0 of the 8254 runs at the BIOS rate (1.193182 MHz /
; 65536, about 18.2 Hz) and raises IRQ0, which the master 8259 delivers as
; INT 08h. The handler counts the tick in the BIOS data area, wraps the count
; at midnight, lets the user tick hook (INT 1Ch) run, then ends the interrupt
; at the 8259. Until that end-of-interrupt the 8259 holds IRQ0 in service and
; delivers no further tick.

bits 16
org 0

BDA_SEGMENT          equ 0x0040
BDA_TIMER_TICKS      equ 0x006C   ; 32-bit count of ticks since midnight
BDA_TIMER_OVERFLOW   equ 0x0070   ; set when the count passed midnight
TICKS_PER_DAY_HIGH   equ 0x0018   ; 0x1800B0 ticks: 24 hours at 65536 / 1.193182 MHz
TICKS_PER_DAY_LOW    equ 0x00B0

PIC_MASTER_COMMAND   equ 0x20
PIC_EOI              equ 0x20     ; OCW2: non-specific end of interrupt

VECTOR_ENTRIES       equ 0x0100
VECTOR_COUNT         equ 256
HANDLERS             equ 0x0500

TIMER_VECTOR         equ 0x08
USER_TICK_VECTOR     equ 0x1C

Signature:
    db "LIH compatibility BIOS", 0

    times VECTOR_ENTRIES - ($ - $$) db 0

; Each entry is four bytes: IRET and three NOPs, or a near jump (three
; bytes) and a NOP. Every entry is code a processor can enter, so a chain
; that ends in an original vector returns to its caller.
%assign vector 0
%rep VECTOR_COUNT
%if vector == TIMER_VECTOR
    jmp near TimerInterrupt
    nop
%else
    iret
    nop
    nop
    nop
%endif
%assign vector vector + 1
%endrep

    times HANDLERS - ($ - $$) db 0

; INT 08h, IRQ0 of the master 8259.
TimerInterrupt:
    push ds
    push ax
    mov ax, BDA_SEGMENT
    mov ds, ax
    add word [BDA_TIMER_TICKS], 1
    adc word [BDA_TIMER_TICKS + 2], 0
    cmp word [BDA_TIMER_TICKS + 2], TICKS_PER_DAY_HIGH
    jb .counted
    cmp word [BDA_TIMER_TICKS], TICKS_PER_DAY_LOW
    jb .counted
    mov word [BDA_TIMER_TICKS], 0
    mov word [BDA_TIMER_TICKS + 2], 0
    mov byte [BDA_TIMER_OVERFLOW], 1
.counted:
    ; The user tick runs with the BIOS's registers saved and interrupts
    ; off, as the INT instruction leaves them.
    int USER_TICK_VECTOR
    mov al, PIC_EOI
    out PIC_MASTER_COMMAND, al
    pop ax
    pop ds
    iret

BiosEnd:
