/** @file
  The real-mode interrupt call of the Legacy BIOS provider. The thunk template is
  copied once into two pages of boot-services code memory below 640 KiB
  (code memory, so that the firmware's no-execute policy for data leaves it
  executable); each call checks that the processor's state can be carried
  to real mode and back, then enters the copy.
**/
#include <IndustryStandard/Paging.h>
#include <Platform/Platform.h>
#include <TestSerial.h>

#include "InterruptHardware.h"
#include "RealModeCall.h"

//
// Real mode addresses the block as a segment: below 1 MiB, and below the
// legacy video window like the provider's pool.
//
#define THUNK_MAX_ADDRESS 0x9FFFF
//
// CR3 is reloaded in 32-bit protected mode, which writes 32 bits of it.
//
#define THUNK_CR3_LIMIT 0x100000000ULL
//
// CR4.CET: shadow stacks would take the thunk's far returns as a violation.
//
#define CR4_CET 0x0000000000800000ULL

extern "C" {
extern CONST UINT8  gRealModeThunk[];
extern CONST UINT32 gRealModeThunkSize;
extern CONST UINT32 gRealModeThunkBlockSize;
}

typedef VOID (EFIAPI *REAL_MODE_THUNK) (IN OUT EFI_IA32_REGISTER_SET *Regs, IN UINT8 Vector, IN UINT32 IdleTicks);

namespace {

REAL_MODE_THUNK    mThunk;
EFI_BOOT_SERVICES *mBootServices;

//
// The processor's state can be carried to real mode and back: CR3 below
// 4 GiB; CR4.PCIDE (which forbids turning paging off) and CET shadow
// stacks clear.
//
BOOLEAN
CanEnterRealMode (VOID)
{
  return (PlatformReadCr3 () < THUNK_CR3_LIMIT) && ((PlatformReadCr4 () & (CR4_PCIDE | CR4_CET)) == 0);
}

//
// The leaf entry that maps Address under 4-level paging, or 0 when a level
// is not present.
//
UINT64
LeafEntryOf (IN UINT64 Address)
{
  UINT64 Table = PlatformReadCr3 () & CR3_TABLE_ADDRESS_MASK;

  for (UINT32 Shift = 39; Shift >= 12; Shift -= 9) {
    UINT64 Entry = PlatformPhysicalRead64 (Table + ((Address >> Shift) & 0x1FF) * 8);
    if (((Entry & PAGE_ENTRY_P) == 0) || (Shift == 12) || ((Shift < 39) && ((Entry & PAGE_ENTRY_PS) != 0))) {
      return Entry;
    }

    Table = Entry & PAGE_ENTRY_FRAME_MASK;
  }

  return 0;
}

}  // namespace

EFI_STATUS
RealModeCallInitialize (IN EFI_BOOT_SERVICES *BootServices)
{
  EFI_PHYSICAL_ADDRESS Block = THUNK_MAX_ADDRESS;
  EFI_STATUS           Status;

  Status =
      BootServices->AllocatePages (AllocateMaxAddress, EfiBootServicesCode, gRealModeThunkBlockSize / 0x1000, &Block);
  if (EFI_ERROR (Status)) {
    TestPrint ("provider: no memory for the real-mode thunk below 640 KiB (status 0x%lx)\n", Status);
    return Status;
  }

  volatile UINT8 *To = (volatile UINT8 *) (UINTN) Block;
  for (UINT32 Index = 0; Index < gRealModeThunkSize; Index++) {
    To[Index] = gRealModeThunk[Index];
  }

  mThunk        = (REAL_MODE_THUNK) (UINTN) Block;
  mBootServices = BootServices;
  UINT64 Entry  = (PlatformReadCr4 () & CR4_LA57) == 0 ? LeafEntryOf (Block) : 0;
  TestPrint (
      "provider: real-mode thunk at 0x%lx (0x%x bytes), page entry 0x%lx (XD %u, RW %u), CR3 0x%lx, CR4 0x%lx\n", Block,
      gRealModeThunkSize, Entry, (Entry & PAGE_ENTRY_XD) != 0, (Entry & PAGE_ENTRY_RW) != 0, PlatformReadCr3 (),
      PlatformReadCr4 ()
  );
  return EFI_SUCCESS;
}

EFI_STATUS
RealModeInterrupt (IN UINT8 Vector, IN OUT EFI_IA32_REGISTER_SET *Regs)
{
  if ((mThunk == nullptr) || (Regs == nullptr)) {
    return EFI_NOT_READY;
  }

  if (!CanEnterRealMode ()) {
    return EFI_UNSUPPORTED;
  }

  mThunk (Regs, Vector, 0);
  return EFI_SUCCESS;
}

EFI_STATUS
RealModeIdle (IN UINT32 Ticks, OUT LIH_REAL_MODE_IDLE_RESULT *Result)
{
  FIRMWARE_INTERRUPTS Saved;

  if (mThunk == nullptr) {
    return EFI_NOT_READY;
  }

  if (!CanEnterRealMode ()) {
    return EFI_UNSUPPORTED;
  }

  EFI_TPL    Tpl    = mBootServices->RaiseTPL (TPL_HIGH_LEVEL);
  EFI_STATUS Status = SaveFirmwareInterrupts (mBootServices, &Saved);
  if (!EFI_ERROR (Status)) {
    EFI_IA32_REGISTER_SET Regs = {};
    ProgramBiosInterrupts (&Saved);
    mThunk (&Regs, 0, Ticks);
    Status                  = RestoreFirmwareInterrupts (&Saved);
    Result->TickCountBefore = Regs.E.EBX;
    Result->TickCountAfter  = Regs.E.ECX;
    Result->Ticks           = Regs.E.EAX;
  }

  mBootServices->RestoreTPL (Tpl);
  return Status;
}
