/** @file
  Runs installed chains on the processor in real mode, through the test
  provider's Int86, and checks the path each INT took in the log that the
  test's handlers append to: the copies newest first, each entered in its
  own segment, then the terminal handler behind the original vector. The
  registers passed in must come back as the handlers left them.

  Each check returns whether it passed: after a chain that went wrong the
  processor may not come back from the next INT, so the case stops there.
**/
#include <IndustryStandard/Paging.h>
#include <Platform/Platform.h>
#include <TestSerial.h>

#include "TestCases.h"

//
// The sample's spinner: the character cell at row 0, column 79 of the
// colour text window, and the BIOS tick count that picks the character.
//
#define TEXT_SPINNER_CELL 0xB809E
#define BDA_TIMER_TICKS   0x46C
//
// The provider's thunk reloads CR3 in 32-bit protected mode, which can hold
// only an address below this.
//
#define FOUR_GIB 0x100000000ULL
//
// Where the test puts a copy of the top-level paging table: a page 16 MiB
// into the RAM above 4 GiB, asked for by address (refused if taken).
//
#define HIGH_ROOT_ADDRESS (FOUR_GIB + 0x1000000)

namespace {

//
// The driver's platform layer has no CR3 write; only this test moves the
// paging root.
//
VOID
WriteCr3 (IN UINT64 Value)
{
  __asm__ __volatile__("mov %0, %%cr3" : : "r"(Value) : "memory");
}

EFI_LEGACY_BIOS_PROTOCOL *
LocateLegacyBios (IN UINT8 Vector)
{
  EFI_LEGACY_BIOS_PROTOCOL *LegacyBios = nullptr;

  TEST_CHECK (
      gTestBootServices->LocateProtocol (&gEfiLegacyBiosProtocolGuid, nullptr, (VOID **) &LegacyBios) == EFI_SUCCESS,
      Vector
  );
  return LegacyBios;
}

struct PATH_LOG {
  UINT16 Count;
  UINT16 Entries[PATH_LOG_ENTRIES];
};

VOID
ClearPathLog (VOID)
{
  TestTakePageZero ();
  for (UINT64 Address = PATH_LOG_COUNT; Address < PATH_LOG_FIRST + PATH_LOG_ENTRIES * 2; Address += 2) {
    PlatformPhysicalWrite16 (Address, 0);
  }

  TestDropPageZero ();
}

PATH_LOG
ReadPathLog (VOID)
{
  PATH_LOG Log;

  TestTakePageZero ();
  Log.Count = PlatformPhysicalRead16 (PATH_LOG_COUNT);
  for (UINT32 Index = 0; Index < PATH_LOG_ENTRIES; Index++) {
    Log.Entries[Index] = PlatformPhysicalRead16 (PATH_LOG_FIRST + Index * 2);
  }

  TestDropPageZero ();
  return Log;
}

VOID
PrintPath (IN UINT8 Vector, IN CONST PATH_LOG &Log)
{
  TestPrint ("lihtest: INT %02x path:", Vector);
  for (UINT32 Index = 0; (Index < Log.Count) && (Index < PATH_LOG_ENTRIES); Index++) {
    UINT16 Entry = Log.Entries[Index];
    TestPrint ("%a", (Index == 0) ? " " : " > ");
    if ((Entry & 0xFF00) == TERMINAL_MARK) {
      TestPrint ("terminal %02x", Entry & 0xFF);
    } else {
      TestPrint ("copy %04x:0004", Entry);
    }
  }

  TestPrint ("\n");
}

BOOLEAN
InterruptsEnabled (VOID)
{
  BOOLEAN Enabled = PlatformSaveAndDisableInterrupts ();

  PlatformSetInterruptState (Enabled);
  return Enabled;
}

BOOLEAN
TextWindowReadsBack (VOID)
{
  volatile UINT8 *Cell  = (volatile UINT8 *) (UINTN) TEXT_SPINNER_CELL;
  UINT8           Saved = *Cell;

  *Cell          = 0x5A;
  BOOLEAN Stored = (*Cell == 0x5A);
  *Cell          = Saved;
  return Stored;
}

}  // namespace

UINT16
SegmentOf (IN CONST TEST_RECORD &Test)
{
  return (UINT16) (Test.Block >> 4);
}

BOOLEAN
CheckRealModePath (IN CONST REAL_MODE_PATH &Path)
{
  EFI_LEGACY_BIOS_PROTOCOL *LegacyBios = LocateLegacyBios (Path.Vector);
  EFI_IA32_REGISTER_SET     Regs       = {};
  UINT32                    Failures   = gTestFailures;

  if (LegacyBios == nullptr) {
    return FALSE;
  }

  //
  // A value of its own in every register, so that a register lost or
  // swapped on the way shows.
  //
  Regs.E.EAX      = 0x1111A0A0;
  Regs.E.EBX      = 0x2222B0B0;
  Regs.E.ECX      = 0x3333C0C0;
  Regs.E.EDX      = 0x4444D0D0;
  Regs.E.ESI      = 0x55550000 | REAL_MODE_SI_IN;
  Regs.E.EDI      = 0x6666E0E0;
  Regs.E.EBP      = 0x7777F0F0;
  Regs.X.DS       = 0x0DD0;
  Regs.X.ES       = 0x0EE0;
  Regs.X.FS       = 0x0FF0;
  Regs.X.GS       = 0x0CC0;
  Regs.X.Flags.CF = Path.CarryIn ? 1 : 0;
  //
  // ZF and SF both set: a state no arithmetic instruction leaves, which the
  // test's handlers check on entry.
  //
  Regs.X.Flags.ZF = 1;
  Regs.X.Flags.SF = 1;
  CONST auto In   = Regs;

  ClearPathLog ();
  UINT64  Cr0        = PlatformReadCr0 ();
  UINT64  Cr3        = PlatformReadCr3 ();
  UINT64  Cr4        = PlatformReadCr4 ();
  BOOLEAN Interrupts = InterruptsEnabled ();
  BOOLEAN Carry      = LegacyBios->Int86 (LegacyBios, Path.Vector, &Regs);
  TEST_CHECK (InterruptsEnabled () == Interrupts, Interrupts);
  TEST_CHECK (PlatformReadCr0 () == Cr0 && PlatformReadCr3 () == Cr3 && PlatformReadCr4 () == Cr4, Cr0);
  PATH_LOG Log = ReadPathLog ();
  PrintPath (Path.Vector, Log);

  TEST_CHECK (Log.Count == Path.Count + 1, Log.Count);
  for (UINT32 Index = 0; (Index < Path.Count) && (Index < PATH_LOG_ENTRIES); Index++) {
    TEST_CHECK (Log.Entries[Index] == Path.Segments[Index], Log.Entries[Index]);
  }

  if (Path.Count < PATH_LOG_ENTRIES) {
    TEST_CHECK (Log.Entries[Path.Count] == (TERMINAL_MARK | Path.Vector), Log.Entries[Path.Count]);
  }

  TEST_CHECK (Carry == Path.CarryIn, Carry);
  TEST_CHECK (Regs.X.Flags.CF == (Path.CarryIn ? 1 : 0), Path.Vector);
  TEST_CHECK (Regs.X.Flags.ZF == 1 && Regs.X.Flags.SF == 1, Path.Vector);
  TEST_CHECK (Regs.X.Flags.IF == 0, Path.Vector);
  TEST_CHECK (Regs.X.SI == Path.SiOnReturn, Regs.X.SI);
  TEST_CHECK (Regs.X.ReservedSI == In.X.ReservedSI, Regs.E.ESI);
  TEST_CHECK (Regs.E.EAX == In.E.EAX, Regs.E.EAX);
  TEST_CHECK (Regs.E.EBX == In.E.EBX, Regs.E.EBX);
  TEST_CHECK (Regs.E.ECX == In.E.ECX, Regs.E.ECX);
  TEST_CHECK (Regs.E.EDX == In.E.EDX, Regs.E.EDX);
  TEST_CHECK (Regs.E.EDI == In.E.EDI, Regs.E.EDI);
  TEST_CHECK (Regs.E.EBP == In.E.EBP, Regs.E.EBP);
  TEST_CHECK (Regs.X.DS == In.X.DS && Regs.X.ES == In.X.ES, Regs.X.DS);
  TEST_CHECK (Regs.X.FS == In.X.FS && Regs.X.GS == In.X.GS, Regs.X.FS);
  return gTestFailures == Failures;
}

//
// INT 1Ch with Newer installed on top of the sample: Newer logs itself and
// chains through its link, which holds the sample copy's vector; the sample
// logs nothing and chains through its own link, which holds the original
// vector. The terminal entry after Newer's is therefore reached through
// the sample's code. Where the text window reads back, the spinner shows
// the character for tick count 0.
//
BOOLEAN
CheckSampleInRealMode (IN CONST TEST_RECORD &Newer, IN CONST TEST_RECORD &Sample)
{
  UINT32 Failures = gTestFailures;

  TEST_CHECK (AsNumber (FarPointerAt (Newer.Record.Handler)) == VectorOfCopy (Sample.Block), Sample.Block);
  TEST_CHECK (AsNumber (FarPointerAt (Sample.Record.Handler)) == OriginalVector (0x1C), Sample.Block);

  BOOLEAN         Window = TextWindowReadsBack ();
  volatile UINT8 *Cell   = (volatile UINT8 *) (UINTN) TEXT_SPINNER_CELL;
  if (Window) {
    *Cell = ' ';
    TestTakePageZero ();
    PlatformPhysicalWrite32 (BDA_TIMER_TICKS, 0);
    TestDropPageZero ();
  }

  CheckRealModePath ({0x1C, {SegmentOf (Newer)}, 1, FALSE, REAL_MODE_SI_IN});
  if (Window) {
    TestPrint (
        "lihtest: INT 1C ran the sample's copy %04x:0004 between; its spinner cell (row 0, column 79) reads '%c'\n",
        SegmentOf (Sample), *Cell
    );
    TEST_CHECK (*Cell == '|', *Cell);
  } else {
    TestPrint (
        "lihtest: INT 1C ran the sample's copy %04x:0004 between; the text window does not read back\n",
        SegmentOf (Sample)
    );
  }

  return gTestFailures == Failures;
}

//
// With the paging root above 4 GiB the provider must refuse the call
// (TRUE, Regs untouched, no INT executed) instead of switching modes. The
// root moves to a copy of the top-level table in a page above 4 GiB, which
// maps the same memory; interrupts stay off while it is in use. A machine
// without RAM there (QEMU's q35 puts RAM beyond 2816 MiB above 4 GiB) has
// nothing to check.
//
VOID
CheckRefusalWithCr3AboveFourGiB (VOID)
{
  EFI_LEGACY_BIOS_PROTOCOL *LegacyBios = LocateLegacyBios (0x1C);
  EFI_PHYSICAL_ADDRESS      Page       = HIGH_ROOT_ADDRESS;
  EFI_IA32_REGISTER_SET     Regs       = {};

  if (LegacyBios == nullptr) {
    return;
  }

  if (EFI_ERROR (gTestBootServices->AllocatePages (AllocateAddress, EfiBootServicesData, 1, &Page))) {
    TestPrint ("lihtest: no memory at 0x%lx: CR3 above 4 GiB not tried\n", Page);
    return;
  }

  UINT64 Root = PlatformReadCr3 ();
  for (UINT64 Offset = 0; Offset < PAGE_TABLE_SIZE; Offset += 8) {
    PlatformPhysicalWrite64 (Page + Offset, PlatformPhysicalRead64 ((Root & CR3_TABLE_ADDRESS_MASK) + Offset));
  }

  Regs.E.EAX    = 0x1111A0A0;
  Regs.E.EDX    = 0x4444D0D0;
  CONST auto In = Regs;
  ClearPathLog ();
  BOOLEAN Interrupts = PlatformSaveAndDisableInterrupts ();
  WriteCr3 (Page | (Root & ~CR3_TABLE_ADDRESS_MASK));
  UINT64  Moved = PlatformReadCr3 ();
  BOOLEAN Error = LegacyBios->Int86 (LegacyBios, 0x1C, &Regs);
  WriteCr3 (Root);
  PlatformSetInterruptState (Interrupts);
  gTestBootServices->FreePages (Page, 1);

  TestPrint ("lihtest: Int86 with CR3 0x%lx returned %u\n", Moved, Error);
  TEST_CHECK (Error, Moved);
  TEST_CHECK (Regs.E.EAX == In.E.EAX && Regs.E.EDX == In.E.EDX && Regs.X.Flags.CF == 0, Regs.E.EAX);
  TEST_CHECK (ReadPathLog ().Count == 0, 0);
}
