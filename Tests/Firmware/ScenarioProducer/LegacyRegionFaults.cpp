/** @file
  The provider's legacy-region services as the scenario's Legacy BIOS
  faults shape them: the protocol's two slots are replaced by wrappers that
  count each service's calls from 1 and, at a fault's call, fail with its
  status, hand out a block 8 bytes off its alignment, or one that ends
  above 1 MiB (the simulator's: the highest 16-byte aligned address at
  which the block would still start below 1 MiB). Every block handed out
  and every copy made is reported.
**/
#include <TestSerial.h>

#include "Producer.h"

#define MISALIGNMENT 8

namespace {

CONST SCENARIO                    *mScenario;
EFI_LEGACY_BIOS_GET_LEGACY_REGION  mGetLegacyRegion;
EFI_LEGACY_BIOS_COPY_LEGACY_REGION mCopyLegacyRegion;
UINT32                             mCalls[2];

CONST SCENARIO_BLOB_FAULT *
FaultOf (IN UINT32 Call)
{
  mCalls[Call]++;
  for (UINT32 Index = 0; Index < mScenario->Header->FaultCount; Index++) {
    if ((mScenario->Faults[Index].Call == Call) && (mScenario->Faults[Index].Nth == mCalls[Call])) {
      return &mScenario->Faults[Index];
    }
  }

  return nullptr;
}

EFI_STATUS EFIAPI
FaultyGetLegacyRegion (
    IN EFI_LEGACY_BIOS_PROTOCOL *This,
    IN UINTN                     LegacyMemorySize,
    IN UINTN                     Region,
    IN UINTN                     Alignment,
    OUT VOID                   **LegacyMemoryAddress
)
{
  CONST SCENARIO_BLOB_FAULT *Fault = FaultOf (SCENARIO_FAULT_GET_LEGACY_REGION);
  EFI_STATUS                 Status;

  if ((Fault != nullptr) && (Fault->Kind == SCENARIO_FAULT_FAIL)) {
    return Fault->Status;
  }

  if ((Fault != nullptr) && (Fault->Kind == SCENARIO_FAULT_ABOVE_1MIB) && (LegacyMemoryAddress != nullptr)) {
    *LegacyMemoryAddress = (VOID *) (UINTN) ((PRODUCER_LOW_MEMORY - LegacyMemorySize + 1 + 0xF) & ~0xFULL);
    Status               = EFI_SUCCESS;
  } else if ((Fault != nullptr) && (Fault->Kind == SCENARIO_FAULT_MISALIGN)) {
    //
    // The block the driver gets is taken whole: the provider is asked for
    // the bytes before it too, so that the next block starts behind it.
    //
    Status = mGetLegacyRegion (This, LegacyMemorySize + MISALIGNMENT, Region, Alignment, LegacyMemoryAddress);
    if (!EFI_ERROR (Status)) {
      *LegacyMemoryAddress = (UINT8 *) *LegacyMemoryAddress + MISALIGNMENT;
    }
  } else {
    Status = mGetLegacyRegion (This, LegacyMemorySize, Region, Alignment, LegacyMemoryAddress);
  }

  if (!EFI_ERROR (Status)) {
    TestPrint ("lihscn: block %lx %lx\n", (UINT64) (UINTN) *LegacyMemoryAddress, (UINT64) LegacyMemorySize);
  }

  return Status;
}

EFI_STATUS EFIAPI
FaultyCopyLegacyRegion (
    IN EFI_LEGACY_BIOS_PROTOCOL *This,
    IN UINTN                     LegacyMemorySize,
    IN VOID                     *LegacyMemoryAddress,
    IN VOID                     *LegacyMemorySourceAddress
)
{
  CONST SCENARIO_BLOB_FAULT *Fault = FaultOf (SCENARIO_FAULT_COPY_LEGACY_REGION);

  if (Fault != nullptr) {
    return Fault->Status;
  }

  EFI_STATUS Status = mCopyLegacyRegion (This, LegacyMemorySize, LegacyMemoryAddress, LegacyMemorySourceAddress);
  if (!EFI_ERROR (Status)) {
    RecordCopied ((UINT64) (UINTN) LegacyMemorySourceAddress, (UINT64) (UINTN) LegacyMemoryAddress);
  }

  return Status;
}

}  // namespace

VOID
WrapLegacyRegionServices (IN CONST SCENARIO &Scenario, IN EFI_LEGACY_BIOS_PROTOCOL *LegacyBios)
{
  mScenario                    = &Scenario;
  mGetLegacyRegion             = LegacyBios->GetLegacyRegion;
  mCopyLegacyRegion            = LegacyBios->CopyLegacyRegion;
  LegacyBios->GetLegacyRegion  = FaultyGetLegacyRegion;
  LegacyBios->CopyLegacyRegion = FaultyCopyLegacyRegion;
}
