; The compatibility module's BIOS (Csm/CompatibilityBios), as the build
; assembled it flat, carried in the provider's image for it to place at
; 0xF0000.

section .rdata

global gCompatibilityBios
global gCompatibilityBiosSize

gCompatibilityBios:
    incbin "CompatibilityBios.bin"
CompatibilityBiosEnd:

align 4
gCompatibilityBiosSize:
    dd CompatibilityBiosEnd - gCompatibilityBios
