/** @file
  The two firmware protocols the real-mode idle asks before it takes the
  timer and the 8259 pair and gives them back: the timer architectural
  protocol of the platform initialisation interfaces (its period, in
  100 ns units, which its driver programs into the 8254's channel 0) and
  the Legacy 8259 protocol of the compatibility module interfaces (the
  vector each IRQ is delivered at in protected mode). Written from the
  published layouts; only the members used are typed.
**/
#ifndef FIRMWARE_INTERRUPTS_H_
#define FIRMWARE_INTERRUPTS_H_

#include <Uefi.h>

#define EFI_TIMER_ARCH_PROTOCOL_GUID                 \
  {                                                  \
    0x26BACCB3, 0x6F42, 0x11D4,                      \
    {                                                \
      0xBC, 0xE7, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81 \
    }                                                \
  }

typedef struct _EFI_TIMER_ARCH_PROTOCOL EFI_TIMER_ARCH_PROTOCOL;

struct _EFI_TIMER_ARCH_PROTOCOL {
  VOID *RegisterHandler;
  EFI_STATUS (EFIAPI *SetTimerPeriod) (IN EFI_TIMER_ARCH_PROTOCOL *This, IN UINT64 TimerPeriod);
  EFI_STATUS (EFIAPI *GetTimerPeriod) (IN EFI_TIMER_ARCH_PROTOCOL *This, OUT UINT64 *TimerPeriod);
  VOID *GenerateSoftInterrupt;
};

#define EFI_LEGACY_8259_PROTOCOL_GUID                \
  {                                                  \
    0x38321DBA, 0x4FE0, 0x4E17,                      \
    {                                                \
      0x8A, 0xEC, 0x41, 0x30, 0x55, 0xEA, 0xED, 0xC1 \
    }                                                \
  }

#define EFI_8259_IRQ0 0
#define EFI_8259_IRQ8 8

typedef struct _EFI_LEGACY_8259_PROTOCOL EFI_LEGACY_8259_PROTOCOL;

struct _EFI_LEGACY_8259_PROTOCOL {
  VOID *SetVectorBase;
  VOID *GetMask;
  VOID *SetMask;
  VOID *SetMode;
  EFI_STATUS (EFIAPI *GetVector) (IN EFI_LEGACY_8259_PROTOCOL *This, IN UINT32 Irq, OUT UINT8 *Vector);
  VOID *EnableIrq;
  VOID *DisableIrq;
  VOID *GetInterruptLine;
  VOID *EndOfInterrupt;
};

#endif
