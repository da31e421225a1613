/** @file
  The platform layer: the only way the driver and its libraries reach the
  machine. Each function has exactly two implementations, chosen at link
  time: Platform/Hardware (inline assembly, volatile pointers, physical
  address equal to pointer) for the firmware image, and Platform/Host, which
  routes every call into the simulated machine.
**/
#ifndef PLATFORM_H_
#define PLATFORM_H_

#include <Uefi/UefiBaseType.h>

#ifdef __cplusplus
extern "C" {
#endif

//
// Port I/O, one access of the given width each.
//
UINT8  PlatformIoRead8 (UINT16 Port);
UINT16 PlatformIoRead16 (UINT16 Port);
UINT32 PlatformIoRead32 (UINT16 Port);
VOID   PlatformIoWrite8 (UINT16 Port, UINT8 Value);
VOID   PlatformIoWrite16 (UINT16 Port, UINT16 Value);
VOID   PlatformIoWrite32 (UINT16 Port, UINT32 Value);

//
// Memory-mapped I/O, one access each, never merged or reordered.
//
UINT8  PlatformMmioRead8 (UINT64 Address);
UINT16 PlatformMmioRead16 (UINT64 Address);
UINT32 PlatformMmioRead32 (UINT64 Address);
VOID   PlatformMmioWrite8 (UINT64 Address, UINT8 Value);
VOID   PlatformMmioWrite16 (UINT64 Address, UINT16 Value);
VOID   PlatformMmioWrite32 (UINT64 Address, UINT32 Value);

//
// Processor state and instructions (privilege level 0).
//
UINT64 PlatformReadCr0 (VOID);
VOID   PlatformWriteCr0 (UINT64 Value);
UINT64 PlatformReadCr3 (VOID);
UINT64 PlatformReadCr4 (VOID);
// Returns TRUE when interrupts were enabled before.
BOOLEAN PlatformSaveAndDisableInterrupts (VOID);
VOID    PlatformSetInterruptState (BOOLEAN InterruptsEnabled);
// LOCK CMPXCHG on the 64-bit word at a physical address; returns the value found.
UINT64 PlatformCompareExchange64 (UINT64 PhysicalAddress, UINT64 CompareValue, UINT64 ExchangeValue);
// The same exchange on a word that CR0.WP protects (page tables mapped
// read-only): interrupts masked, CR4.CET cleared if it is set (CR0.WP
// cannot be cleared while it is), CR0.WP cleared, the exchange, then CR0,
// CR4 and the interrupt flag put back as they were. One stretch of
// instructions with no call or return inside: a CALL or RET on one side of
// a change of CR4.CET and its partner on the other would leave the shadow
// stack out of step with the stack.
UINT64 PlatformCompareExchange64WriteProtected (UINT64 PhysicalAddress, UINT64 CompareValue, UINT64 ExchangeValue);
VOID   PlatformInvalidatePage (UINT64 LinearAddress);
VOID   PlatformBreakpoint (VOID);

//
// Physical memory, through the firmware's identity mapping. Address 0 is a
// valid address here: the real-mode vector table lives there.
//
UINT8  PlatformPhysicalRead8 (UINT64 Address);
UINT16 PlatformPhysicalRead16 (UINT64 Address);
UINT32 PlatformPhysicalRead32 (UINT64 Address);
UINT64 PlatformPhysicalRead64 (UINT64 Address);
VOID   PlatformPhysicalWrite8 (UINT64 Address, UINT8 Value);
VOID   PlatformPhysicalWrite16 (UINT64 Address, UINT16 Value);
VOID   PlatformPhysicalWrite32 (UINT64 Address, UINT32 Value);
VOID   PlatformPhysicalWrite64 (UINT64 Address, UINT64 Value);

#ifdef __cplusplus
}
#endif

#endif
