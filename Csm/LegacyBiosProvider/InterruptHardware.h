/** @file
  The interrupt hardware the real-mode idle borrows from the firmware and
  gives back: the 8259 pair, channel 0 of the 8254 and the local APIC's
  timer. The BIOS's world wants IRQ0 from channel 0 at 18.2 Hz delivered
  through the master 8259 at INT 08h; the firmware may run its own timer
  on any of them (OVMF runs the local APIC timer, with the 8259 pair fully
  masked and reaching the processor through LINT0 as ExtINT).
**/
#ifndef INTERRUPT_HARDWARE_H_
#define INTERRUPT_HARDWARE_H_

#include <Uefi.h>

#include "FirmwareInterrupts.h"

typedef struct {
  EFI_TIMER_ARCH_PROTOCOL *Timer;
  UINT64                   TimerPeriod;  // 100 ns units
  UINT8                    MasterMask;
  UINT8                    SlaveMask;
  BOOLEAN                  BasesKnown;  // from the Legacy 8259 protocol
  UINT8                    MasterBase;
  UINT8                    SlaveBase;
  UINT8                    Timer0Status;  // read-back status byte of channel 0
  UINT64                   ApicBase;      // 0: the local APIC is off
  UINT32                   ApicTimerLvt;
  UINT32                   ApicTpr;  // task priority
} FIRMWARE_INTERRUPTS;

//
// Notes what the firmware has. EFI_UNSUPPORTED, with a line on COM2, when
// it cannot be given back: no timer protocol, the local APIC in x2APIC
// mode or not passing the 8259's interrupts through LINT0, or the pair in
// use with vector bases nobody can tell.
//
EFI_STATUS
SaveFirmwareInterrupts (IN EFI_BOOT_SERVICES *BootServices, OUT FIRMWARE_INTERRUPTS *Saved);

//
// The BIOS's: the pair at INT 08h and 70h with only IRQ0 unmasked,
// channel 0 at the BIOS rate, the local APIC timer masked and every
// fixed-vector interrupt held back by the task priority.
//
VOID ProgramBiosInterrupts (IN CONST FIRMWARE_INTERRUPTS *Saved);

//
// The firmware's again: masks (and bases, where known), the local APIC
// timer and task priority, and the timer period through the timer
// protocol, whose driver programs whichever timer it runs on.
//
EFI_STATUS
RestoreFirmwareInterrupts (IN CONST FIRMWARE_INTERRUPTS *Saved);

#endif
