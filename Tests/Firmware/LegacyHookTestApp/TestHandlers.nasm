; The test's real-mode handlers. Each one, when the processor enters it
; through a vector, appends a word to the path log in the BIOS data area's
; intra-application bytes (0000:04F0, 16 bytes): a count word, then up to
; seven entries.
;
; Record images (section .data: the installer writes their links): the link
; in bytes 0-3, entry at byte 4, then a pattern the copy must reproduce.
; Each logs its own code segment, the paragraph of its copy, and chains
; through its link with JMP FAR [CS:0]. The image on vector 1Fh also puts
; its code segment into SI, which the caller's registers must show.
;
; A copy entered at byte 0 instead of 4 runs its link as code. The caller
; passes ZF and SF both set, which no arithmetic result leaves behind, and
; a link decodes into at least one ADD (a copy's vector has offset 0000 and
; a link into the terminal has a zero byte), so an image that finds the two
; flags no longer set logs the complement of its segment. The link's last
; instruction can reach three bytes into the body: the four NOPs at the
; entry bring the decode back in step.
;
; The terminal handler (section .rdata, copied by the test below 1 MiB)
; stands behind every original vector: entry n at offset 4 * n pushes n and
; joins the common part, which logs TERMINAL_MARK | n and returns with IRET,
; the flags as the INT pushed them.

bits 16

LOG_COUNT      equ 0x4F0
LOG_FIRST      equ 0x4F2
LOG_ENTRIES    equ 7
TERMINAL_MARK  equ 0xFF00
VECTOR_COUNT   equ 0x20
PATTERN_LENGTH equ 8

; Appends AX to the log; DS = 0, BX free.
%macro APPEND_AX 0
    mov bx, [LOG_COUNT]
    cmp bx, LOG_ENTRIES
    jae %%full
    inc word [LOG_COUNT]
    shl bx, 1
    mov [LOG_FIRST + bx], ax
%%full:
%endmacro

; TEST_IMAGE Label, Tag [, instruction run before chaining]
%macro TEST_IMAGE 2-3
global %1
%1:
    dw 0xCCCC, 0xCCCC                     ; link, written by the installer
    times 4 nop
    pushf                                 ; the next handler checks them too
    push ds
    push bx
    push ax
    mov ax, cs                            ; PUSH and MOV leave the flags alone
    jnz %%misentered
    js %%entered
%%misentered:
    not ax
%%entered:
    mov bx, 0
    mov ds, bx
    APPEND_AX
    pop ax
    pop bx
    pop ds
    popf
    %3
    jmp far [cs:0]
%assign Index 0
%rep PATTERN_LENGTH
    db (%2 + Index) & 0xFF
%assign Index Index + 1
%endrep
%endmacro

section .data

TEST_IMAGE gTestImageA, 0x10
TestImageEnd:
TEST_IMAGE gTestImageB, 0x20
TEST_IMAGE gTestImageC, 0x30
TEST_IMAGE gTestImageBad, 0x50
TEST_IMAGE gTestImageLast, 0x40, {mov si, cs}
TestImageLastEnd:

; Counts its entries in the dword at 0000:04F0 (the path log's bytes, which
; no other handler uses in the idle case), tries to write a mark into its
; own copy, and chains. Shadow RAM locked read-only drops the mark.
IDLE_ENTRY_COUNT equ 0x4F0

global gTestCountingImage
gTestCountingImage:
    dw 0xCCCC, 0xCCCC                     ; link, written by the installer
    push ds
    push bx
    xor bx, bx
    mov ds, bx
    add word [IDLE_ENTRY_COUNT], 1
    adc word [IDLE_ENTRY_COUNT + 2], 0
    mov byte [cs:CountingMark - gTestCountingImage], 0x5A
    pop bx
    pop ds
    jmp far [cs:0]
CountingMark:
    db 0
CountingEnd:

section .rdata

global gTestCountingImageSize
global gTestCountingMarkOffset
gTestCountingImageSize:
    dd CountingEnd - gTestCountingImage
gTestCountingMarkOffset:
    dd CountingMark - gTestCountingImage

global gTestImageSize
global gTestImageLastSize
global gTestPatternLength
global gTerminalHandler
global gTerminalHandlerSize

gTestImageSize:
    dd TestImageEnd - gTestImageA
gTestImageLastSize:
    dd TestImageLastEnd - gTestImageLast
gTestPatternLength:
    dd PATTERN_LENGTH

gTerminalHandler:
%assign Vector 0
%rep VECTOR_COUNT
    push byte Vector
    jmp short TerminalCommon
%assign Vector Vector + 1
%endrep
TerminalCommon:                           ; stack: n, IP, CS, FLAGS
    push bp
    mov bp, sp
    push ds
    push bx
    push ax
    xor ax, ax
    mov ds, ax
    mov ax, [bp + 2]
    or ax, TERMINAL_MARK
    APPEND_AX
    pop ax
    pop bx
    pop ds
    pop bp
    add sp, 2                             ; n; IRET restores the flags
    iret
TerminalEnd:

gTerminalHandlerSize:
    dd TerminalEnd - gTerminalHandler
