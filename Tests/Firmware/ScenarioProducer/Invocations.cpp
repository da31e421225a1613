/** @file
  The scenario's invocations, each INT n through the provider's Int86 with
  the scenario's registers, in order, each over the memory the ones before
  left. The path and the port writes of a run are QEMU's to record (its
  execution log and its trace of port accesses, between the "invoke N"
  markers); the producer reports the registers that came back and the
  bytes below 1 MiB that differ afterwards. The idle after them is
  reported the same way between its "idle" markers, with the ticks the
  provider counted and the BIOS's count in its data area.

  An original vector where the scenario placed no code leads to the stub
  (OriginalStub.nasm): there the simulator's run ends, so the registers of
  such a run are those the stub kept on arrival.
**/
#include <Csm/CompatibilityBios.h>
#include <Platform/Platform.h>
#include <RealModeIdle.h>
#include <TestSerial.h>

#include "Producer.h"

//
// The stub reached by INT 0FEh from two bytes at each original vector.
//
#define STUB_VECTOR     0xFE
#define STUB_MAX_PAGE   0x9FFFF
#define STUB_INT_LENGTH 2
//
// Bytes of memory differences per report line.
//
#define WRITE_LINE_BYTES 32

extern "C" {
extern CONST UINT8  gOriginalStub[];
extern CONST UINT32 gOriginalStubSize;
extern CONST UINT32 gOriginalStubSaveOffset;
}

namespace {

//
// The stub's save area: arrivals, CS:IP after its INT, then the registers.
//
struct STUB_SAVE {
  UINT16 Arrivals;
  UINT16 Ip;
  UINT16 Cs;
  UINT16 Registers[SCENARIO_REGISTER_COUNT];
};

volatile STUB_SAVE *mStubSave;
UINT64              mStubPage;

BOOLEAN
CoveredByMemory (IN CONST SCENARIO &Scenario, IN UINT64 Address)
{
  for (UINT32 Index = 0; Index < Scenario.Header->MemoryCount; Index++) {
    CONST SCENARIO_BLOB_MEMORY &Block = Scenario.Memory[Index];
    if ((Address + STUB_INT_LENGTH > Block.Address) && (Address < Block.Address + Block.Size)) {
      return TRUE;
    }
  }

  return FALSE;
}

UINT64
OriginalOf (IN UINTN Vector)
{
  TestTakePageZero ();
  UINT64 Linear = (UINT64) PlatformPhysicalRead16 (Vector * 4 + 2) * 16 + PlatformPhysicalRead16 (Vector * 4);
  TestDropPageZero ();
  return Linear;
}

//
// Snapshot of the first MiB; page 0 read under a reference of our own.
//
VOID
ReadLowMemory (OUT UINT8 *Copy)
{
  TestTakePageZero ();
  for (UINT64 Address = 0; Address < PRODUCER_LOW_MEMORY; Address++) {
    Copy[Address] = PlatformPhysicalRead8 (Address);
  }

  TestDropPageZero ();
}

//
// The stub's page, when it was placed (a scenario without invocations has
// none), changes with every arrival.
//
BOOLEAN
Ignored (IN UINT64 Address)
{
  return (mStubPage != 0) && (Address >= mStubPage) && (Address < mStubPage + 0x1000);
}

//
// Part names the run: "invoke N" lines for an invocation, "idle" lines for
// the idle.
//
VOID
ReportWrites (IN CONST CHAR8 *Part, IN BOOLEAN Numbered, IN UINT32 Index, IN CONST UINT8 *Before, IN CONST UINT8 *After)
{
  UINT64 Address = 0;

  while (Address < PRODUCER_LOW_MEMORY) {
    if ((Before[Address] == After[Address]) || Ignored (Address)) {
      Address++;
      continue;
    }

    TestPrint ("lihscn: %a", Part);
    if (Numbered) {
      TestPrint (" %u", Index);
    }

    TestPrint (" write %lx ", Address);
    for (UINT32 Count = 0; (Count < WRITE_LINE_BYTES) && (Address < PRODUCER_LOW_MEMORY) &&
                           (Before[Address] != After[Address]) && !Ignored (Address);
         Count++, Address++)
    {
      TestPrint ("%02x", After[Address]);
    }

    TestPrint ("\n");
  }
}

VOID
ReportRegisters (IN UINT32 Invocation, IN CONST CHAR8 *End, IN CONST UINT16 *Registers)
{
  TestPrint ("lihscn: invoke %u %a", Invocation, End);
  for (UINT32 Index = 0; Index < SCENARIO_REGISTER_COUNT; Index++) {
    TestPrint (" %04x", Registers[Index]);
  }

  TestPrint ("\n");
}

}  // namespace

BOOLEAN
PlaceOriginalStubs (IN CONST SCENARIO &Scenario)
{
  EFI_PHYSICAL_ADDRESS Page = STUB_MAX_PAGE;

  if (EFI_ERROR (gTestBootServices->AllocatePages (AllocateMaxAddress, EfiBootServicesCode, 1, &Page))) {
    TestPrint ("lihscn: error no page below 640 KiB for the original vectors' stub\n");
    return FALSE;
  }

  for (UINT32 Index = 0; Index < gOriginalStubSize; Index++) {
    ((volatile UINT8 *) (UINTN) Page)[Index] = gOriginalStub[Index];
  }

  mStubPage = Page;
  mStubSave = (volatile STUB_SAVE *) (UINTN) (Page + gOriginalStubSaveOffset);
  TestTakePageZero ();
  PlatformPhysicalWrite16 (STUB_VECTOR * 4, 0);
  PlatformPhysicalWrite16 (STUB_VECTOR * 4 + 2, (UINT16) (Page >> 4));
  TestDropPageZero ();

  for (UINTN Vector = 0; Vector < PRODUCER_VECTOR_COUNT; Vector++) {
    UINT64 Original = OriginalOf (Vector);
    if (CoveredByMemory (Scenario, Original) || (Original + STUB_INT_LENGTH > PRODUCER_LOW_MEMORY)) {
      continue;
    }

    if ((Scenario.Header->Bios != 0) && (Original >= COMPATIBILITY_BIOS_BASE)) {
      continue;  // the BIOS's own code stands there
    }

    TestTakePageZero ();
    PlatformPhysicalWrite8 (Original, 0xCD);  // INT imm8
    PlatformPhysicalWrite8 (Original + 1, STUB_VECTOR);
    BOOLEAN Kept = (PlatformPhysicalRead8 (Original) == 0xCD) && (PlatformPhysicalRead8 (Original + 1) == STUB_VECTOR);
    TestDropPageZero ();
    if (!Kept) {
      TestPrint ("lihscn: error the original vector %x at %lx does not keep what is written\n", Vector, Original);
      return FALSE;
    }
  }

  return TRUE;
}

VOID
RunInvocations (IN CONST SCENARIO &Scenario, IN EFI_LEGACY_BIOS_PROTOCOL *LegacyBios)
{
  VOID *Before = nullptr;
  VOID *After  = nullptr;

  if ((Scenario.Header->InvocationCount == 0) ||
      EFI_ERROR (gTestBootServices->AllocatePool (EfiBootServicesData, PRODUCER_LOW_MEMORY, &Before)) ||
      EFI_ERROR (gTestBootServices->AllocatePool (EfiBootServicesData, PRODUCER_LOW_MEMORY, &After)))
  {
    return;
  }

  for (UINT32 Index = 0; Index < Scenario.Header->InvocationCount; Index++) {
    CONST SCENARIO_BLOB_INVOCATION &Invocation = Scenario.Invocations[Index];
    EFI_IA32_REGISTER_SET           Regs       = {};
    CONST UINT16                   *In         = Invocation.Registers;

    Regs.X.AX                 = In[0];
    Regs.X.BX                 = In[1];
    Regs.X.CX                 = In[2];
    Regs.X.DX                 = In[3];
    Regs.X.SI                 = In[4];
    Regs.X.DI                 = In[5];
    Regs.X.BP                 = In[6];
    Regs.X.DS                 = In[7];
    Regs.X.ES                 = In[8];
    *(UINT16 *) &Regs.X.Flags = In[9];
    ReadLowMemory ((UINT8 *) Before);
    mStubSave->Arrivals = 0;

    TestPrint ("lihscn: invoke %u begin\n", Index);
    LegacyBios->Int86 (LegacyBios, (UINT8) Invocation.Vector, &Regs);
    TestPrint ("lihscn: invoke %u end\n", Index);

    if (mStubSave->Arrivals != 0) {
      UINT16 Saved[SCENARIO_REGISTER_COUNT];
      for (UINT32 Register = 0; Register < SCENARIO_REGISTER_COUNT; Register++) {
        Saved[Register] = mStubSave->Registers[Register];
      }

      TestPrint (
          "lihscn: invoke %u original at %04x:%04x\n", Index, mStubSave->Cs, (UINT32) (mStubSave->Ip - STUB_INT_LENGTH)
      );
      ReportRegisters (Index, "registers", Saved);
    } else {
      CONST UINT16 Out[SCENARIO_REGISTER_COUNT] = {
          Regs.X.AX, Regs.X.BX, Regs.X.CX, Regs.X.DX, Regs.X.SI,
          Regs.X.DI, Regs.X.BP, Regs.X.DS, Regs.X.ES, *(CONST UINT16 *) &Regs.X.Flags};
      ReportRegisters (Index, "registers", Out);
    }

    ReadLowMemory ((UINT8 *) After);
    ReportWrites ("invoke", TRUE, Index, (CONST UINT8 *) Before, (CONST UINT8 *) After);
  }
}

VOID
RunIdle (IN CONST SCENARIO &Scenario)
{
  LIH_REAL_MODE_IDLE_PROTOCOL *Idle   = nullptr;
  LIH_REAL_MODE_IDLE_RESULT    Result = {};
  VOID                        *Before = nullptr;
  VOID                        *After  = nullptr;

  if (Scenario.Header->IdleTicks == 0) {
    return;
  }

  if (EFI_ERROR (gTestBootServices->LocateProtocol (&gLihRealModeIdleGuid, nullptr, (VOID **) &Idle)) ||
      EFI_ERROR (gTestBootServices->AllocatePool (EfiBootServicesData, PRODUCER_LOW_MEMORY, &Before)) ||
      EFI_ERROR (gTestBootServices->AllocatePool (EfiBootServicesData, PRODUCER_LOW_MEMORY, &After)))
  {
    TestPrint ("lihscn: idle unavailable\n");
    return;
  }

  ReadLowMemory ((UINT8 *) Before);
  TestPrint ("lihscn: idle begin\n");
  EFI_STATUS Status = Idle->Idle (Idle, Scenario.Header->IdleTicks, &Result);
  TestPrint ("lihscn: idle end\n");
  //
  // The count as the BIOS left it in its data area, read after the idle.
  //
  TestTakePageZero ();
  UINT32 TickCount = PlatformPhysicalRead32 (BDA_TIMER_TICKS);
  TestDropPageZero ();
  TestPrint ("lihscn: idle status %lx %u %x\n", Status, Result.Ticks, TickCount);
  ReadLowMemory ((UINT8 *) After);
  ReportWrites ("idle", FALSE, 0, (CONST UINT8 *) Before, (CONST UINT8 *) After);
}
