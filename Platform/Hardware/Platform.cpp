/** @file
  Hardware backend of the platform layer for x86-64 at privilege level 0.

  The firmware identity-maps memory, so a physical address is used as a
  pointer. Address 0 is valid here (the real-mode vector table): the build
  keeps null-pointer checks (-fno-delete-null-pointer-checks) and every
  access goes through a volatile pointer made from an integer, so the
  compiler neither drops nor merges it.
**/
#include <IndustryStandard/Paging.h>
#include <Platform/Platform.h>

namespace {

//
// One access of exactly sizeof (T) bytes at a physical address, never
// dropped, merged or moved by the compiler; address 0 included.
//
template <typename T>
T
VolatileRead (UINT64 Address)
{
  return *(volatile T *) (UINTN) Address;
}

template <typename T>
VOID
VolatileWrite (UINT64 Address, T Value)
{
  *(volatile T *) (UINTN) Address = Value;
}

}  // namespace

//
// Port I/O.
//
extern "C" UINT8
PlatformIoRead8 (UINT16 Port)
{
  UINT8 Value;

  __asm__ __volatile__("inb %w1, %b0" : "=a"(Value) : "Nd"(Port) : "memory");
  return Value;
}

extern "C" UINT16
PlatformIoRead16 (UINT16 Port)
{
  UINT16 Value;

  __asm__ __volatile__("inw %w1, %w0" : "=a"(Value) : "Nd"(Port) : "memory");
  return Value;
}

extern "C" UINT32
PlatformIoRead32 (UINT16 Port)
{
  UINT32 Value;

  __asm__ __volatile__("inl %w1, %0" : "=a"(Value) : "Nd"(Port) : "memory");
  return Value;
}

extern "C" VOID
PlatformIoWrite8 (UINT16 Port, UINT8 Value)
{
  __asm__ __volatile__("outb %b0, %w1" : : "a"(Value), "Nd"(Port) : "memory");
}

extern "C" VOID
PlatformIoWrite16 (UINT16 Port, UINT16 Value)
{
  __asm__ __volatile__("outw %w0, %w1" : : "a"(Value), "Nd"(Port) : "memory");
}

extern "C" VOID
PlatformIoWrite32 (UINT16 Port, UINT32 Value)
{
  __asm__ __volatile__("outl %0, %w1" : : "a"(Value), "Nd"(Port) : "memory");
}

//
// Memory-mapped I/O: one access of exactly the given width each.
//
extern "C" UINT8
PlatformMmioRead8 (UINT64 Address)
{
  return VolatileRead<UINT8> (Address);
}

extern "C" UINT16
PlatformMmioRead16 (UINT64 Address)
{
  return VolatileRead<UINT16> (Address);
}

extern "C" UINT32
PlatformMmioRead32 (UINT64 Address)
{
  return VolatileRead<UINT32> (Address);
}

extern "C" VOID
PlatformMmioWrite8 (UINT64 Address, UINT8 Value)
{
  VolatileWrite<UINT8> (Address, Value);
}

extern "C" VOID
PlatformMmioWrite16 (UINT64 Address, UINT16 Value)
{
  VolatileWrite<UINT16> (Address, Value);
}

extern "C" VOID
PlatformMmioWrite32 (UINT64 Address, UINT32 Value)
{
  VolatileWrite<UINT32> (Address, Value);
}

//
// Control registers and processor instructions. The "memory" clobbers keep
// the compiler from moving memory accesses across a change of paging or
// write protection.
//
extern "C" UINT64
PlatformReadCr0 (VOID)
{
  UINT64 Value;

  __asm__ __volatile__("mov %%cr0, %0" : "=r"(Value) : : "memory");
  return Value;
}

extern "C" VOID
PlatformWriteCr0 (UINT64 Value)
{
  __asm__ __volatile__("mov %0, %%cr0" : : "r"(Value) : "memory");
}

extern "C" UINT64
PlatformReadCr3 (VOID)
{
  UINT64 Value;

  __asm__ __volatile__("mov %%cr3, %0" : "=r"(Value) : : "memory");
  return Value;
}

extern "C" UINT64
PlatformReadCr4 (VOID)
{
  UINT64 Value;

  __asm__ __volatile__("mov %%cr4, %0" : "=r"(Value) : : "memory");
  return Value;
}

//
// RFLAGS bit 9 is the interrupt flag.
//
#define RFLAGS_IF 0x200

extern "C" BOOLEAN
PlatformSaveAndDisableInterrupts (VOID)
{
  UINT64 Flags;

  __asm__ __volatile__("pushfq\n\tpopq %0\n\tcli" : "=r"(Flags) : : "memory");
  return (Flags & RFLAGS_IF) != 0;
}

extern "C" VOID
PlatformSetInterruptState (BOOLEAN InterruptsEnabled)
{
  if (InterruptsEnabled) {
    __asm__ __volatile__("sti" : : : "memory");
  } else {
    __asm__ __volatile__("cli" : : : "memory");
  }
}

extern "C" UINT64
PlatformCompareExchange64 (UINT64 PhysicalAddress, UINT64 CompareValue, UINT64 ExchangeValue)
{
  volatile UINT64 *Target;

  //
  // CMPXCHG compares RAX with the destination; RAX receives the value
  // found, which equals CompareValue exactly when the exchange took place.
  //
  Target = (volatile UINT64 *) (UINTN) PhysicalAddress;
  __asm__ __volatile__("lock cmpxchgq %2, %1"
                       : "+a"(CompareValue), "+m"(*Target)
                       : "r"(ExchangeValue)
                       : "memory", "cc");
  return CompareValue;
}

extern "C" UINT64
PlatformCompareExchange64WriteProtected (UINT64 PhysicalAddress, UINT64 CompareValue, UINT64 ExchangeValue)
{
  volatile UINT64 *Target;
  UINT64           Flags;
  UINT64           Cr0;
  UINT64           Cr4;
  UINT64           Scratch;

  Target = (volatile UINT64 *) (UINTN) PhysicalAddress;
  __asm__ __volatile__("pushfq\n\t"
                       "popq %[Flags]\n\t"
                       "cli\n\t"
                       "movq %%cr0, %[Cr0]\n\t"
                       "movq %%cr4, %[Cr4]\n\t"
                       "testq %[Cet], %[Cr4]\n\t"
                       "jz 1f\n\t"
                       "movq %[Cr4], %[Scratch]\n\t"
                       "xorq %[Cet], %[Scratch]\n\t"
                       "movq %[Scratch], %%cr4\n"
                       "1:\n\t"
                       "movq %[Cr0], %[Scratch]\n\t"
                       "andq %[NoWp], %[Scratch]\n\t"
                       "movq %[Scratch], %%cr0\n\t"
                       "lock cmpxchgq %[New], %[Target]\n\t"
                       "movq %[Cr0], %%cr0\n\t"
                       "testq %[Cet], %[Cr4]\n\t"
                       "jz 2f\n\t"
                       "movq %[Cr4], %%cr4\n"
                       "2:\n\t"
                       "pushq %[Flags]\n\t"
                       "popfq"
                       : "+a"(CompareValue), [Target] "+m"(*Target), [Flags] "=&r"(Flags), [Cr0] "=&r"(Cr0),
                         [Cr4] "=&r"(Cr4), [Scratch] "=&r"(Scratch)
                       : [New] "r"(ExchangeValue), [Cet] "r"(CR4_CET), [NoWp] "r"(~CR0_WP)
                       : "memory", "cc");
  return CompareValue;
}

extern "C" VOID
PlatformInvalidatePage (UINT64 LinearAddress)
{
  __asm__ __volatile__("invlpg (%0)" : : "r"((UINTN) LinearAddress) : "memory");
}

extern "C" VOID
PlatformBreakpoint (VOID)
{
  __asm__ __volatile__("int3" : : : "memory");
}

//
// Physical memory through the identity mapping.
//
extern "C" UINT8
PlatformPhysicalRead8 (UINT64 Address)
{
  return VolatileRead<UINT8> (Address);
}

extern "C" UINT16
PlatformPhysicalRead16 (UINT64 Address)
{
  return VolatileRead<UINT16> (Address);
}

extern "C" UINT32
PlatformPhysicalRead32 (UINT64 Address)
{
  return VolatileRead<UINT32> (Address);
}

extern "C" UINT64
PlatformPhysicalRead64 (UINT64 Address)
{
  return VolatileRead<UINT64> (Address);
}

extern "C" VOID
PlatformPhysicalWrite8 (UINT64 Address, UINT8 Value)
{
  VolatileWrite<UINT8> (Address, Value);
}

extern "C" VOID
PlatformPhysicalWrite16 (UINT64 Address, UINT16 Value)
{
  VolatileWrite<UINT16> (Address, Value);
}

extern "C" VOID
PlatformPhysicalWrite32 (UINT64 Address, UINT32 Value)
{
  VolatileWrite<UINT32> (Address, Value);
}

extern "C" VOID
PlatformPhysicalWrite64 (UINT64 Address, UINT64 Value)
{
  VolatileWrite<UINT64> (Address, Value);
}
