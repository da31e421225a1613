/** @file
  A compatibility module for firmware that has none (OVMF carries no
  Compatibility Support Module): before it installs the Legacy BIOS
  protocol it places the BIOS in the shadow RAM and points the vectors at
  it (BiosPlacement.cpp); the protocol offers the two legacy-region
  services and real-mode interrupt calls (Int86, RealModeCall.cpp), and a
  protocol of its own idles in real mode with the timer interrupt on.

  Blocks come from the 0xE0000 block of the shadow RAM, in order at the
  alignment asked for, by the placement rules the simulator's model keeps
  too (Include/Csm/LegacyRegion.h); the 0xF0000 block is the BIOS's.
  CopyLegacyRegion opens the region, copies and locks it again. Every
  legacy-region call is logged on COM2 and in the call log protocol
  installed on the same handle; Int86 and idle calls on COM2.
**/
#include <Uefi.h>
#include <Csm/CompatibilityBios.h>
#include <Csm/LegacyRegion.h>
#include <Protocol/LegacyBios.h>
#include <ProviderLog.h>
#include <RealModeIdle.h>
#include <TestSerial.h>

#include "BiosPlacement.h"
#include "RealModeCall.h"
#include "ShadowRam.h"

namespace {

EFI_LEGACY_BIOS_PROTOCOL       mLegacyBios;
LIH_TEST_PROVIDER_LOG_PROTOCOL mLog;
LIH_REAL_MODE_IDLE_PROTOCOL    mIdle;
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

  Entry            = LogCall (PROVIDER_CALL_GET_LEGACY_REGION);
  Entry->Size      = LegacyMemorySize;
  Entry->Region    = Region;
  Entry->Alignment = Alignment;

  UINT64 Start = 0;
  UINT64 End   = 0;
  UINT64 Block = 0;
  if ((This != &mLegacyBios) || (LegacyMemoryAddress == nullptr) || (LegacyMemorySize == 0) ||
      !LegacyRegionBounds (Region, &Start, &End))
  {
    Entry->Status = EFI_INVALID_PARAMETER;
  } else {
    End   = (End > mLog.PoolEnd) ? mLog.PoolEnd : End;
    Block = LegacyRegionPlace ((mNext > Start) ? mNext : Start, LegacyMemorySize, Alignment, End);
    if (Block == 0) {
      Entry->Status = EFI_OUT_OF_RESOURCES;
    } else {
      mNext                = Block + LegacyMemorySize;
      *LegacyMemoryAddress = (VOID *) (UINTN) Block;
      Entry->Address       = Block;
      Entry->Status        = EFI_SUCCESS;
    }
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
  // Only blocks handed out may be written; the source may lie anywhere but
  // in the region, which is locked while it is read.
  //
  if ((This != &mLegacyBios) || (LegacyMemorySourceAddress == nullptr) || (Destination < mLog.PoolBase) ||
      (Destination > mNext) || (LegacyMemorySize > mNext - Destination))
  {
    Entry->Status = EFI_INVALID_PARAMETER;
  } else {
    volatile UINT8 *To   = (volatile UINT8 *) LegacyMemoryAddress;
    CONST UINT8    *From = (CONST UINT8 *) LegacyMemorySourceAddress;
    ShadowRamOpen ();
    for (UINTN Index = 0; Index < LegacyMemorySize; Index++) {
      To[Index] = From[Index];
    }

    ShadowRamLock ();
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

EFI_STATUS EFIAPI
Idle (IN LIH_REAL_MODE_IDLE_PROTOCOL *This, IN UINT32 Ticks, OUT LIH_REAL_MODE_IDLE_RESULT *Result)
{
  EFI_STATUS Status = EFI_INVALID_PARAMETER;

  if ((This == &mIdle) && (Result != nullptr) && (Ticks >= 1) && (Ticks <= LIH_REAL_MODE_IDLE_MAX_TICKS)) {
    Status = RealModeIdle (Ticks, Result);
  }

  TestPrint (
      "provider: Idle (%u ticks) status 0x%lx: tick count 0x%x -> 0x%x\n", Ticks, Status,
      (Result != nullptr) ? Result->TickCountBefore : 0, (Result != nullptr) ? Result->TickCountAfter : 0
  );
  return Status;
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
  EFI_BOOT_SERVICES *BootServices;
  EFI_HANDLE         Handle;
  EFI_STATUS         Status;

  (VOID) ImageHandle;
  BootServices = SystemTable->BootServices;
  TestSerialInitialize ();

  Status = PlaceCompatibilityBios ();
  if (EFI_ERROR (Status)) {
    return Status;
  }

  mLog.PoolBase = LEGACY_REGION_BASE;
  mLog.PoolEnd  = COMPATIBILITY_BIOS_BASE;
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
  mIdle.Idle                   = Idle;

  Handle = nullptr;
  Status = BootServices->InstallProtocolInterface (&Handle, &gLihTestProviderLogGuid, EFI_NATIVE_INTERFACE, &mLog);
  if (!EFI_ERROR (Status)) {
    Status = BootServices->InstallProtocolInterface (&Handle, &gLihRealModeIdleGuid, EFI_NATIVE_INTERFACE, &mIdle);
  }

  if (!EFI_ERROR (Status)) {
    Status = BootServices->InstallProtocolInterface (
        &Handle, &gEfiLegacyBiosProtocolGuid, EFI_NATIVE_INTERFACE, &mLegacyBios
    );
  }

  TestPrint (
      "provider: legacy region 0x%lx-0x%lx, protocols installed, status 0x%lx\n", mLog.PoolBase, mLog.PoolEnd, Status
  );
  return Status;
}
