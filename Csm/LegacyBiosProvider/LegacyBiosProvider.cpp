/** @file
  A Legacy BIOS protocol for firmware that has none (OVMF carries no
  Compatibility Support Module), offering the two legacy-region services
  and real-mode interrupt calls (Int86, RealModeCall.cpp).

  Blocks come from one pool of conventional memory below 640 KiB, handed
  out in order at the alignment asked for; the pool starts one paragraph
  past a page boundary, so a block is 16-byte aligned without being page
  aligned by chance. Every legacy-region call is logged on COM2 and in the
  call log protocol installed on the same handle; Int86 calls on COM2.
**/
#include <Uefi.h>
#include <Protocol/LegacyBios.h>
#include <ProviderLog.h>
#include <TestSerial.h>

#include "RealModeCall.h"

//
// Conventional memory ends at 0xA0000, where the legacy video window starts.
//
#define PROVIDER_POOL_MAX_ADDRESS 0x9FFFF
#define PROVIDER_POOL_PAGES       16
#define PROVIDER_POOL_SKEW        0x10

namespace {

EFI_LEGACY_BIOS_PROTOCOL       mLegacyBios;
LIH_TEST_PROVIDER_LOG_PROTOCOL mLog;
UINT64                         mNext;

PROVIDER_CALL *
LogCall (IN UINT32 Call)
{
  static PROVIDER_CALL Overflow;
  PROVIDER_CALL       *Entry;

  Entry = (mLog.Count < PROVIDER_LOG_CAPACITY) ? &mLog.Calls[mLog.Count] : &Overflow;
  mLog.Count++;
  *Entry      = PROVIDER_CALL{};
  Entry->Call = Call;
  return Entry;
}

EFI_STATUS EFIAPI
GetLegacyRegion (
    IN EFI_LEGACY_BIOS_PROTOCOL *This,
    IN UINTN                     LegacyMemorySize,
    IN UINTN                     Region,
    IN UINTN                     Alignment,
    OUT VOID                   **LegacyMemoryAddress
)
{
  PROVIDER_CALL *Entry;
  UINT64         Align;
  UINT64         Block;

  Entry            = LogCall (PROVIDER_CALL_GET_LEGACY_REGION);
  Entry->Size      = LegacyMemorySize;
  Entry->Region    = Region;
  Entry->Alignment = Alignment;

  //
  // The lowest set bit of the argument is the alignment.
  //
  Align = (Alignment == 0) ? 1 : (Alignment & (~Alignment + 1));
  Block = (mNext + Align - 1) & ~(Align - 1);
  if ((This != &mLegacyBios) || (LegacyMemoryAddress == nullptr) || (LegacyMemorySize == 0)) {
    Entry->Status = EFI_INVALID_PARAMETER;
  } else if ((Block > mLog.PoolEnd) || (LegacyMemorySize > mLog.PoolEnd - Block)) {
    Entry->Status = EFI_OUT_OF_RESOURCES;
  } else {
    mNext                = Block + LegacyMemorySize;
    *LegacyMemoryAddress = (VOID *) (UINTN) Block;
    Entry->Address       = Block;
    Entry->Status        = EFI_SUCCESS;
  }

  TestPrint (
      "provider: GetLegacyRegion (Size=0x%x, Region=%u, Alignment=0x%x) -> 0x%lx status 0x%lx\n",
      (UINT32) LegacyMemorySize, (UINT32) Region, (UINT32) Alignment, Entry->Address, Entry->Status
  );
  return Entry->Status;
}

EFI_STATUS EFIAPI
CopyLegacyRegion (
    IN EFI_LEGACY_BIOS_PROTOCOL *This,
    IN UINTN                     LegacyMemorySize,
    IN VOID                     *LegacyMemoryAddress,
    IN VOID                     *LegacyMemorySourceAddress
)
{
  PROVIDER_CALL *Entry;
  UINT64         Destination;

  Entry          = LogCall (PROVIDER_CALL_COPY_LEGACY_REGION);
  Destination    = (UINT64) (UINTN) LegacyMemoryAddress;
  Entry->Size    = LegacyMemorySize;
  Entry->Address = Destination;
  Entry->Source  = (UINT64) (UINTN) LegacyMemorySourceAddress;

  //
  // Only blocks handed out may be written.
  //
  if ((This != &mLegacyBios) || (LegacyMemorySourceAddress == nullptr) || (Destination < mLog.PoolBase) ||
      (Destination > mNext) || (LegacyMemorySize > mNext - Destination))
  {
    Entry->Status = EFI_INVALID_PARAMETER;
  } else {
    volatile UINT8 *To   = (volatile UINT8 *) LegacyMemoryAddress;
    CONST UINT8    *From = (CONST UINT8 *) LegacyMemorySourceAddress;
    for (UINTN Index = 0; Index < LegacyMemorySize; Index++) {
      To[Index] = From[Index];
    }

    Entry->Status = EFI_SUCCESS;
  }

  TestPrint (
      "provider: CopyLegacyRegion (Size=0x%x, To=0x%lx, From=0x%lx) status 0x%lx\n", (UINT32) LegacyMemorySize,
      Entry->Address, Entry->Source, Entry->Status
  );
  return Entry->Status;
}

//
// TRUE reports an error as much as a carry set by the interrupt's handler:
// the caller tells them apart by the provider's line on COM2.
//
BOOLEAN EFIAPI
Int86 (IN EFI_LEGACY_BIOS_PROTOCOL *This, IN UINT8 BiosInt, IN OUT EFI_IA32_REGISTER_SET *Regs)
{
  EFI_STATUS Status = (This != &mLegacyBios) ? EFI_INVALID_PARAMETER : RealModeInterrupt (BiosInt, Regs);

  if (EFI_ERROR (Status)) {
    TestPrint ("provider: Int86 (0x%x) refused, status 0x%lx\n", BiosInt, Status);
    return TRUE;
  }

  TestPrint ("provider: Int86 (0x%x) returned, CF %u\n", BiosInt, (UINT32) Regs->X.Flags.CF);
  return (Regs->X.Flags.CF != 0) ? TRUE : FALSE;
}

BOOLEAN EFIAPI
FarCall86 (
    IN EFI_LEGACY_BIOS_PROTOCOL *This,
    IN UINT16                    Segment,
    IN UINT16                    Offset,
    IN EFI_IA32_REGISTER_SET    *Regs,
    IN VOID                     *Stack,
    IN UINTN                     StackSize
)
{
  (VOID) This;
  (VOID) Regs;
  (VOID) Stack;
  (VOID) StackSize;
  LogCall (PROVIDER_CALL_UNSUPPORTED);
  TestPrint ("provider: FarCall86 (%04x:%04x) is not offered\n", Segment, Offset);
  return TRUE;
}

VOID EFIAPI
UnsupportedService (VOID)
{
  LogCall (PROVIDER_CALL_UNSUPPORTED);
  TestPrint ("provider: call of a service this provider does not offer\n");
}

}  // namespace

extern "C" EFI_STATUS EFIAPI
_ModuleEntryPoint (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable)
{
  EFI_BOOT_SERVICES   *BootServices;
  EFI_PHYSICAL_ADDRESS Pool;
  EFI_HANDLE           Handle;
  EFI_STATUS           Status;

  (VOID) ImageHandle;
  BootServices = SystemTable->BootServices;
  TestSerialInitialize ();

  Pool   = PROVIDER_POOL_MAX_ADDRESS;
  Status = BootServices->AllocatePages (AllocateMaxAddress, EfiBootServicesData, PROVIDER_POOL_PAGES, &Pool);
  if (EFI_ERROR (Status)) {
    TestPrint ("provider: no pool below 640 KiB (status 0x%lx)\n", Status);
    return Status;
  }

  mLog.PoolBase = Pool + PROVIDER_POOL_SKEW;
  mLog.PoolEnd  = Pool + (UINT64) PROVIDER_POOL_PAGES * 0x1000;
  mNext         = mLog.PoolBase;

  EFI_UNUSED_SERVICE *Slots[] = {
      &mLegacyBios.CheckPciRom,      &mLegacyBios.InstallPciRom,
      &mLegacyBios.LegacyBoot,       &mLegacyBios.UpdateKeyboardLedStatus,
      &mLegacyBios.GetBbsInfo,       &mLegacyBios.ShadowAllLegacyOproms,
      &mLegacyBios.PrepareToBootEfi, &mLegacyBios.BootUnconventionalDevice,
  };
  for (EFI_UNUSED_SERVICE *Slot : Slots) {
    *Slot = UnsupportedService;
  }

  Status = RealModeCallInitialize (BootServices);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  mLegacyBios.Int86            = Int86;
  mLegacyBios.FarCall86        = FarCall86;
  mLegacyBios.GetLegacyRegion  = GetLegacyRegion;
  mLegacyBios.CopyLegacyRegion = CopyLegacyRegion;

  Handle = nullptr;
  Status = BootServices->InstallProtocolInterface (&Handle, &gLihTestProviderLogGuid, EFI_NATIVE_INTERFACE, &mLog);
  if (!EFI_ERROR (Status)) {
    Status = BootServices->InstallProtocolInterface (
        &Handle, &gEfiLegacyBiosProtocolGuid, EFI_NATIVE_INTERFACE, &mLegacyBios
    );
  }

  TestPrint ("provider: pool 0x%lx-0x%lx, protocols installed, status 0x%lx\n", mLog.PoolBase, mLog.PoolEnd, Status);
  return Status;
}
