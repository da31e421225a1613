/** @file
  The Legacy BIOS provider's real-mode idle, installed next to its Legacy
  BIOS protocol: the processor drops to real mode the way Int86 does,
  the 8259 pair is programmed for vectors 08h-0Fh with only IRQ0 unmasked
  and channel 0 of the 8254 at the BIOS rate (18.2 Hz), and the caller
  idles with interrupts on (STI, HLT in a loop) until the BIOS's INT 08h
  handler has counted Ticks ticks in the BIOS data area. Then the 8254,
  the 8259s' vector bases and masks and the interrupt state the firmware
  had are put back.

  A tick whose handler never returns, or never sends its EOI, leaves the
  processor halted: the caller's watchdog (the QEMU case's time-out) ends
  the boot.
**/
#ifndef REAL_MODE_IDLE_H_
#define REAL_MODE_IDLE_H_

#include <Uefi.h>

#define LIH_REAL_MODE_IDLE_GUID                      \
  {                                                  \
    0x6A1D3E07, 0x52C4, 0x4F7B,                      \
    {                                                \
      0x9E, 0x13, 0x0B, 0x8C, 0x47, 0xD2, 0x61, 0xA5 \
    }                                                \
  }

//
// The bounds the simulator's --idle-ticks keeps too.
//
#define LIH_REAL_MODE_IDLE_MAX_TICKS 100000

typedef struct {
  UINT32 TickCountBefore;  // 0040:006C when real mode was entered
  UINT32 TickCountAfter;   // and when it was left
  UINT32 Ticks;            // counted, the wrap at midnight taken into account
} LIH_REAL_MODE_IDLE_RESULT;

typedef struct _LIH_REAL_MODE_IDLE_PROTOCOL LIH_REAL_MODE_IDLE_PROTOCOL;

//
// EFI_INVALID_PARAMETER for Ticks outside 1 to LIH_REAL_MODE_IDLE_MAX_TICKS;
// EFI_UNSUPPORTED when the processor's state cannot be carried to real mode
// (as for Int86) or the firmware's 8259 vector bases cannot be learnt.
//
typedef EFI_STATUS (EFIAPI *LIH_REAL_MODE_IDLE
) (IN LIH_REAL_MODE_IDLE_PROTOCOL *This, IN UINT32 Ticks, OUT LIH_REAL_MODE_IDLE_RESULT *Result);

struct _LIH_REAL_MODE_IDLE_PROTOCOL {
  LIH_REAL_MODE_IDLE Idle;
};

UEFI_EXTERN_C EFI_GUID gLihRealModeIdleGuid;

#endif
