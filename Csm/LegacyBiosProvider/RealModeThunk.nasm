; A real-mode interrupt call from long mode: the template of a block that
; the provider copies below 1 MiB and calls as
;
;   VOID EFIAPI Thunk (EFI_IA32_REGISTER_SET *Regs, UINT8 Vector, UINT32 IdleTicks)
;
; The processor goes from 64-bit mode through 32-bit compatibility code to
; protected mode without paging (which leaves IA-32e mode, EFER.LME then
; cleared), to 16-bit protected mode and to real mode with the real-mode
; interrupt table (base 0, limit 0x3FF) and a stack of its own. There it
; loads Regs, executes INT Vector and stores the registers and flags back,
; then returns the same way to long mode with CR0, CR3, CR4, EFER, the GDT,
; the IDT, every segment register (FS and GS bases included) and the stack
; as they were. Interrupts stay masked throughout; the caller's flags,
; IF among them, come back with the final POPFQ.
;
; With IdleTicks not zero it executes no INT: it idles with interrupts on
; (STI, HLT in a loop) until the tick count at 0040:006C has advanced by
; IdleTicks, then masks interrupts again. Regs comes back with EBX the
; count when it started, ECX the count at the end and EAX the ticks
; counted; the caller has programmed the 8259s and the 8254 for it.
;
; The block must be identity mapped and executable: paging goes off and on
; at the linear addresses of its code. CR3 must lie below 4 GiB, since it is
; reloaded in 32-bit protected mode; the caller checks that.
;
; Position: everything is reached relative to the block. 64-bit code uses
; RIP-relative operands; the 32-bit and 16-bit descriptors have the block
; as their base, and real mode uses the block's paragraph as segment, so
; their offsets are offsets into the block. The block's start must be
; 16-byte aligned and below 1 MiB; the entry fills in the bases.
;
; Block layout: code and data in the first 4 KiB, the 16-bit stack in the
; second.

%define OFF(Label) ((Label) - ThunkStart)

STACK_TOP        equ 0x2000
TEMPLATE_MAX     equ 0x1000

CR0_PE           equ 0x00000001
CR0_PG           equ 0x80000000
MSR_EFER         equ 0xC0000080
EFER_LME         equ 0x00000100
MSR_FS_BASE      equ 0xC0000100
MSR_GS_BASE      equ 0xC0000101

; FLAGS bits the caller may pass into the interrupt: the arithmetic flags
; and DF. TF, IF, IOPL and NT stay clear.
FLAGS_PASSED     equ 0x0CD5

; Offsets in EFI_IA32_REGISTER_SET.
REG_EAX          equ 0
REG_EBX          equ 4
REG_ECX          equ 8
REG_EDX          equ 12
REG_ESI          equ 16
REG_EDI          equ 20
REG_EFLAGS       equ 24
REG_ES           equ 28
REG_DS           equ 34
REG_FS           equ 36
REG_GS           equ 38
REG_EBP          equ 40
REGISTER_SET_SIZE equ 48

BDA_SEGMENT      equ 0x0040
BDA_TIMER_TICKS  equ 0x006C
TICKS_PER_DAY    equ 0x001800B0       ; the count wraps to 0 there

; Selectors of the block's own GDT.
CODE32_SEL       equ 0x08
DATA32_SEL       equ 0x10
CODE16_SEL       equ 0x18
DATA16_SEL       equ 0x20
CODE64_SEL       equ 0x28

section .text

global gRealModeThunk
global gRealModeThunkSize
global gRealModeThunkBlockSize

gRealModeThunk:
ThunkStart:

bits 64
Entry64:
    push rbx
    push rbp
    push rsi
    push rdi
    push r12
    push r13
    push r14
    push r15
    pushfq
    cli
    cld
    mov r12, rcx                          ; Regs
    mov r13d, edx                         ; Vector, low byte
    mov [rel IdleTicks], r8d

    mov rax, cr0
    mov [rel SavedCr0], rax
    mov rax, cr3
    mov [rel SavedCr3], rax
    mov rax, cr4
    mov [rel SavedCr4], rax
    mov ecx, MSR_EFER
    rdmsr
    mov [rel SavedEfer], eax
    mov [rel SavedEfer + 4], edx
    mov ecx, MSR_FS_BASE
    rdmsr
    mov [rel SavedFsBase], eax
    mov [rel SavedFsBase + 4], edx
    mov ecx, MSR_GS_BASE
    rdmsr
    mov [rel SavedGsBase], eax
    mov [rel SavedGsBase + 4], edx
    sgdt [rel SavedGdtr]
    sidt [rel SavedIdtr]
    mov [rel SavedCs], cs
    mov [rel SavedSs], ss
    mov [rel SavedDs], ds
    mov [rel SavedEs], es
    mov [rel SavedFs], fs
    mov [rel SavedGs], gs
    mov [rel SavedRsp], rsp
    mov [rel RegsPointer], r12

    lea rdi, [rel RegsCopy]
    mov rsi, r12
    mov ecx, REGISTER_SET_SIZE / 8
    rep movsq
    mov [rel IntInstruction + 1], r13b

    ; The block's base into the descriptors, the GDT pointer and the two
    ; far targets that depend on where the block lies.
    lea rbx, [rel ThunkStart]
    lea rdi, [rel Gdt + CODE32_SEL]
    mov ecx, 4                            ; CODE32, DATA32, CODE16, DATA16
.base:
    mov eax, ebx
    mov [rdi + 2], ax
    shr eax, 16
    mov [rdi + 4], al
    mov [rdi + 7], ah
    add rdi, 8
    loop .base
    lea rax, [rel Gdt]
    mov [rel GdtPointer + 2], rax
    mov eax, ebx
    shr eax, 4
    mov [rel RealTarget + 2], ax
    lea rax, [rel Long64]
    mov [rel LongTarget], eax

    lgdt [rel GdtPointer]
    push qword CODE32_SEL
    push qword OFF(Compat32)
    o64 retf

bits 32
Compat32:
    mov ax, DATA32_SEL
    mov ds, ax
    mov es, ax
    mov ss, ax
    mov fs, ax
    mov gs, ax
    mov esp, STACK_TOP
    ; Paging off, at identity-mapped addresses: IA-32e mode ends.
    mov eax, cr0
    and eax, ~CR0_PG
    mov cr0, eax
    mov ecx, MSR_EFER
    rdmsr
    and eax, ~EFER_LME
    wrmsr
    xor eax, eax
    mov cr4, eax
    jmp dword CODE16_SEL:OFF(Pm16)

bits 16
Pm16:
    ; 64 KiB limits, so that real mode does not inherit 4 GiB ones.
    mov ax, DATA16_SEL
    mov ds, ax
    mov es, ax
    mov ss, ax
    mov fs, ax
    mov gs, ax
    mov eax, cr0
    and eax, ~CR0_PE
    mov cr0, eax
    jmp far [OFF(RealTarget)]

Real16:
    mov ax, cs
    mov ds, ax
    mov ss, ax
    mov sp, STACK_TOP
    o32 lidt [OFF(RealIdtr)]
    cmp dword [OFF(IdleTicks)], 0
    jne Idle16

    mov ax, [OFF(RegsCopy) + REG_EFLAGS]
    and ax, FLAGS_PASSED
    mov [OFF(EntryFlags)], ax
    mov ax, [OFF(RegsCopy) + REG_ES]
    mov es, ax
    mov ax, [OFF(RegsCopy) + REG_FS]
    mov fs, ax
    mov ax, [OFF(RegsCopy) + REG_GS]
    mov gs, ax
    mov eax, [OFF(RegsCopy) + REG_EAX]
    mov ebx, [OFF(RegsCopy) + REG_EBX]
    mov ecx, [OFF(RegsCopy) + REG_ECX]
    mov edx, [OFF(RegsCopy) + REG_EDX]
    mov esi, [OFF(RegsCopy) + REG_ESI]
    mov edi, [OFF(RegsCopy) + REG_EDI]
    mov ebp, [OFF(RegsCopy) + REG_EBP]
    push word [OFF(EntryFlags)]
    push word [OFF(RegsCopy) + REG_DS]
    pop ds
    popf
IntInstruction:
    int 0                                 ; the vector byte is written by the entry

    pushfd
    pop dword [cs:OFF(RegsCopy) + REG_EFLAGS]
    cli
    mov [cs:OFF(RegsCopy) + REG_EAX], eax
    mov [cs:OFF(RegsCopy) + REG_EBX], ebx
    mov [cs:OFF(RegsCopy) + REG_ECX], ecx
    mov [cs:OFF(RegsCopy) + REG_EDX], edx
    mov [cs:OFF(RegsCopy) + REG_ESI], esi
    mov [cs:OFF(RegsCopy) + REG_EDI], edi
    mov [cs:OFF(RegsCopy) + REG_EBP], ebp
    mov [cs:OFF(RegsCopy) + REG_DS], ds
    mov [cs:OFF(RegsCopy) + REG_ES], es
    mov [cs:OFF(RegsCopy) + REG_FS], fs
    mov [cs:OFF(RegsCopy) + REG_GS], gs
LeaveReal16:
    mov ax, cs
    mov ds, ax
    mov ss, ax
    mov sp, STACK_TOP

    o32 lgdt [OFF(GdtPointer)]
    mov eax, cr0
    or eax, CR0_PE
    mov cr0, eax
    jmp dword CODE32_SEL:OFF(Pm32Back)

; DS is the block. Interrupts enter through the real-mode table on this
; stack, the block's second page.
Idle16:
    mov ax, BDA_SEGMENT
    mov es, ax
    mov eax, [es:BDA_TIMER_TICKS]
    mov [OFF(RegsCopy) + REG_EBX], eax
    sti
.wait:
    hlt
    mov eax, [es:BDA_TIMER_TICKS]
    sub eax, [OFF(RegsCopy) + REG_EBX]
    jae .counted
    add eax, TICKS_PER_DAY                ; passed midnight
.counted:
    cmp eax, [OFF(IdleTicks)]
    jb .wait
    cli
    mov [OFF(RegsCopy) + REG_EAX], eax
    mov eax, [es:BDA_TIMER_TICKS]
    mov [OFF(RegsCopy) + REG_ECX], eax
    jmp LeaveReal16

bits 32
Pm32Back:
    mov ax, DATA32_SEL
    mov ds, ax
    mov es, ax
    mov ss, ax
    mov fs, ax
    mov gs, ax
    mov esp, STACK_TOP
    ; PAE (and the rest of CR4) and the page tables before paging goes on;
    ; EFER.LME with CR0.PG set activates IA-32e mode again.
    mov eax, [OFF(SavedCr4)]
    mov cr4, eax
    mov eax, [OFF(SavedCr3)]
    mov cr3, eax
    mov ecx, MSR_EFER
    mov eax, [OFF(SavedEfer)]
    mov edx, [OFF(SavedEfer) + 4]
    wrmsr
    mov eax, [OFF(SavedCr0)]
    mov cr0, eax
    jmp far [OFF(LongTarget)]

bits 64
Long64:
    ; The upper halves of CR3 and CR4 that 32-bit code could not write.
    mov rax, [rel SavedCr4]
    mov cr4, rax
    mov rax, [rel SavedCr3]
    mov cr3, rax
    lgdt [rel SavedGdtr]
    lidt [rel SavedIdtr]
    mov ax, [rel SavedSs]
    mov ss, ax
    mov ax, [rel SavedDs]
    mov ds, ax
    mov ax, [rel SavedEs]
    mov es, ax
    mov ax, [rel SavedFs]
    mov fs, ax
    mov ax, [rel SavedGs]
    mov gs, ax
    ; Loading FS and GS replaced their bases.
    mov ecx, MSR_FS_BASE
    mov eax, [rel SavedFsBase]
    mov edx, [rel SavedFsBase + 4]
    wrmsr
    mov ecx, MSR_GS_BASE
    mov eax, [rel SavedGsBase]
    mov edx, [rel SavedGsBase + 4]
    wrmsr
    mov rsp, [rel SavedRsp]

    mov rdi, [rel RegsPointer]
    lea rsi, [rel RegsCopy]
    mov ecx, REGISTER_SET_SIZE / 8
    rep movsq

    movzx eax, word [rel SavedCs]
    push rax
    lea rax, [rel .callerCs]
    push rax
    o64 retf
.callerCs:
    popfq
    pop r15
    pop r14
    pop r13
    pop r12
    pop rdi
    pop rsi
    pop rbp
    pop rbx
    ret

; ---- data, inside the block -------------------------------------------

align 8
; Descriptors: limit 15:0, base 15:0, base 23:16, access, flags | limit
; 19:16, base 31:24. The entry writes the block's address into the bases
; of the 32-bit and 16-bit ones.
Gdt:
    dq 0
    db 0xFF, 0xFF, 0, 0, 0, 0x9A, 0xCF, 0 ; CODE32: 4 GiB, 32-bit
    db 0xFF, 0xFF, 0, 0, 0, 0x92, 0xCF, 0 ; DATA32: 4 GiB, 32-bit stack
    db 0xFF, 0xFF, 0, 0, 0, 0x9A, 0x00, 0 ; CODE16: 64 KiB, 16-bit
    db 0xFF, 0xFF, 0, 0, 0, 0x92, 0x00, 0 ; DATA16: 64 KiB, 16-bit
    db 0xFF, 0xFF, 0, 0, 0, 0x9A, 0xAF, 0 ; CODE64: long mode
GdtEnd:

align 8
GdtPointer:
    dw GdtEnd - Gdt - 1
    dq 0
align 8
RealIdtr:
    dw 0x3FF
    dq 0
align 8
SavedGdtr:   times 10 db 0
align 8
SavedIdtr:   times 10 db 0
align 8
SavedCr0:    dq 0
SavedCr3:    dq 0
SavedCr4:    dq 0
SavedEfer:   dq 0
SavedFsBase: dq 0
SavedGsBase: dq 0
SavedRsp:    dq 0
RegsPointer: dq 0
SavedCs:     dw 0
SavedSs:     dw 0
SavedDs:     dw 0
SavedEs:     dw 0
SavedFs:     dw 0
SavedGs:     dw 0
EntryFlags:  dw 0
IdleTicks:   dd 0
RealTarget:  dw OFF(Real16), 0        ; real-mode CS:IP, segment filled in
LongTarget:  dd 0                      ; linear address of Long64, filled in
             dw CODE64_SEL
align 8
RegsCopy:    times REGISTER_SET_SIZE db 0
ThunkEnd:

; Fails to assemble when the template grows into the stack's page.
    times TEMPLATE_MAX - OFF(ThunkEnd) db 0

section .rdata
gRealModeThunkSize:
    dd OFF(ThunkEnd)
gRealModeThunkBlockSize:
    dd STACK_TOP
