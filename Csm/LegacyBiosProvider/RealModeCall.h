/** @file
  The provider's real-mode interrupt call: a thunk block below 640 KiB that
  drops the processor to real mode for one INT n (RealModeThunk.nasm).
**/
#ifndef REAL_MODE_CALL_H_
#define REAL_MODE_CALL_H_

#include <Uefi.h>
#include <Protocol/LegacyBios.h>
#include <RealModeIdle.h>

//
// Places the thunk in code memory of its own below 640 KiB; reports where
// and how the firmware maps it.
//
EFI_STATUS RealModeCallInitialize (IN EFI_BOOT_SERVICES *BootServices);

//
// Executes INT Vector in real mode with Regs loaded and stores the registers
// back. Returns an error, with Regs untouched, when the processor's state
// cannot be carried through the mode switches.
//
EFI_STATUS RealModeInterrupt (IN UINT8 Vector, IN OUT EFI_IA32_REGISTER_SET *Regs);

//
// Idles in real mode with the timer interrupt on until Ticks ticks are
// counted (RealModeIdle.h), then gives the firmware back its timer and
// interrupt controllers.
//
EFI_STATUS RealModeIdle (IN UINT32 Ticks, OUT LIH_REAL_MODE_IDLE_RESULT *Result);

#endif
