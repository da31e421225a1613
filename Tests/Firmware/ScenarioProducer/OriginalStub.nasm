; Where an original vector leads in a firmware run when the scenario placed
; no code there: two bytes at the vector's address, INT 0FEh, bring the
; processor here. It keeps the registers as they were on arrival at the
; original vector (the simulator's run ends there) and then acts as an IRET
; at that address would, so the chain returns to whoever entered it.
;
; Save area, words after the code: the arrivals counted, the stub's CS:IP
; (IP two past the stub), then AX BX CX DX SI DI BP DS ES FLAGS.
    bits 16

    section .rdata
    global gOriginalStub
    global gOriginalStubSize
    global gOriginalStubSaveOffset

gOriginalStub:
    mov [cs:SaveAx - gOriginalStub], ax
    mov [cs:SaveBx - gOriginalStub], bx
    mov [cs:SaveCx - gOriginalStub], cx
    mov [cs:SaveDx - gOriginalStub], dx
    mov [cs:SaveSi - gOriginalStub], si
    mov [cs:SaveDi - gOriginalStub], di
    mov [cs:SaveBp - gOriginalStub], bp
    mov [cs:SaveDs - gOriginalStub], ds
    mov [cs:SaveEs - gOriginalStub], es
    mov bp, sp
    mov ax, [bp + 0]                      ; IP pushed by the stub's INT 0FEh
    mov [cs:SaveIp - gOriginalStub], ax
    mov ax, [bp + 2]
    mov [cs:SaveCs - gOriginalStub], ax
    mov ax, [bp + 4]                      ; FLAGS on arrival at the stub
    mov [cs:SaveFlags - gOriginalStub], ax
    inc word [cs:Arrivals - gOriginalStub]
    mov ax, [cs:SaveAx - gOriginalStub]
    mov bp, [cs:SaveBp - gOriginalStub]
    add sp, 6                             ; drop the INT 0FEh frame
    iret                                  ; the original vector's IRET

    align 2
Save:
Arrivals:  dw 0
SaveIp:    dw 0
SaveCs:    dw 0
SaveAx:    dw 0
SaveBx:    dw 0
SaveCx:    dw 0
SaveDx:    dw 0
SaveSi:    dw 0
SaveDi:    dw 0
SaveBp:    dw 0
SaveDs:    dw 0
SaveEs:    dw 0
SaveFlags: dw 0
StubEnd:

    align 4
gOriginalStubSize:       dd StubEnd - gOriginalStub
gOriginalStubSaveOffset: dd Save - gOriginalStub
