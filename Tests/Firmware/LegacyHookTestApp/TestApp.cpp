/** @file
  Firmware test application, booted as \EFI\BOOT\BOOTX64.EFI from a volume
  that also holds the test Legacy BIOS provider, the legacy interrupt hook
  driver and the sample producer.

  The case comes from QEMU's fw_cfg file "opt/lih/case". The application
  closes page 0 (after splitting its mapping), publishes records before and
  after the driver starts, and checks the vector table, the copies in the
  legacy region, the links and the page-zero entry after every
  notification. It reports on COM2 ("lihtest: ...") and ends with a
  "lihtest: RESULT" line, then shuts the machine down.
**/
#include <IndustryStandard/Paging.h>
#include <IndustryStandard/Pci.h>
#include <IndustryStandard/Uart16550.h>
#include <Platform/Platform.h>
#include <Protocol/LegacyBios.h>
#include <Protocol/LegacyInterruptHook.h>
#include <ProviderLog.h>
#include <TestSerial.h>

#include "TestApp.h"

EFI_HANDLE         gTestImageHandle;
EFI_BOOT_SERVICES *gTestBootServices;
UINT32             gTestFailures;

#define VECTOR_COUNT       0x20
#define COM1_BASE          0x3F8
#define CMOS_INDEX_PORT    0x70
#define CMOS_DATA_PORT     0x71
#define CMOS_BAUD_SELECTOR 0x6F
#define PCI_CONFIG_ADDRESS 0xCF8
#define PCI_CONFIG_DATA    0xCFC
//
// The q35 case's pci-serial sits at device 0 of the secondary bus of the
// root port at 00:10.0.
//
#define ROOT_PORT_DEVICE 0x10
#define SNAPSHOT_MAX     64

namespace {

struct TEST_CASE {
  BOOLEAN LoadProvider;
  BOOLEAN ReadOnlyLevel1;
  BOOLEAN SetCmosTo9600;
  BOOLEAN ClearPciSerialDecode;
};

//
// A record with its image and what the image held before the installer
// saw it.
//
struct TEST_RECORD {
  LEGACY_INTERRUPT_HOOK_PROTOCOL Record;
  UINT8                          Original[SNAPSHOT_MAX];
  UINT64                         Block;  // where the provider put its copy
};

//
// Test images: a placeholder link, a far jump through it (as a real handler
// would chain) and a pattern the copy must reproduce.
//
#define TEST_IMAGE(Tag)                                                                                              \
  {                                                                                                                  \
    0xCC, 0xCC, 0xCC, 0xCC, 0x2E, 0xFF, 0x2E, 0x00, 0x00, Tag, Tag + 1, Tag + 2, Tag + 3, Tag + 4, Tag + 5, Tag + 6, \
        Tag + 7, 0x5A, 0xA5, Tag                                                                                     \
  }

UINT8 mImageA[]    = TEST_IMAGE (0x10);
UINT8 mImageB[]    = TEST_IMAGE (0x20);
UINT8 mImageC[]    = TEST_IMAGE (0x30);
UINT8 mImageLast[] = TEST_IMAGE (0x40);
UINT8 mImageBad[]  = TEST_IMAGE (0x50);

TEST_RECORD mSample;
TEST_RECORD mRecordA;
TEST_RECORD mRecordB;
TEST_RECORD mRecordC;
TEST_RECORD mRecordLast;
TEST_RECORD mBadNumber;
TEST_RECORD mBadNumberHigh;
TEST_RECORD mBadHandler;
TEST_RECORD mBadLength;

REAL_MODE_FAR_POINTER           mInitialVectors[VECTOR_COUNT];
LIH_TEST_PROVIDER_LOG_PROTOCOL *mProviderLog;

REAL_MODE_FAR_POINTER
FarPointerAt (IN CONST VOID *Address)
{
  CONST volatile UINT8 *Bytes = (CONST volatile UINT8 *) Address;
  REAL_MODE_FAR_POINTER Pointer;

  Pointer.Offset  = (UINT16) (Bytes[0] | (Bytes[1] << 8));
  Pointer.Segment = (UINT16) (Bytes[2] | (Bytes[3] << 8));
  return Pointer;
}

UINT32
AsNumber (IN REAL_MODE_FAR_POINTER Pointer)
{
  return ((UINT32) Pointer.Segment << 16) | Pointer.Offset;
}

//
// The vector that points at a copy placed at Block: segment Block / 16, offset 4.
//
UINT32
VectorOfCopy (IN UINT64 Block)
{
  return (UINT32) (((Block / 16) & 0xFFFF) << 16) | 4;
}

//
// Reads the vector table under a reference of the test's own.
//
VOID
ReadVectors (OUT REAL_MODE_FAR_POINTER *Vectors)
{
  TestTakePageZero ();
  for (UINTN Index = 0; Index < VECTOR_COUNT; Index++) {
    Vectors[Index].Offset  = PlatformPhysicalRead16 (Index * 4);
    Vectors[Index].Segment = PlatformPhysicalRead16 (Index * 4 + 2);
  }

  TestDropPageZero ();
}

//
// OVMF carries no legacy BIOS and leaves the vector table zeroed, where a
// link of 0 cannot tell a vector read and stored from one never looked at:
// each low vector gets a far pointer of its own, F000:E000 + 4 * Number,
// before any record is installed.
//
VOID
SeedVectors (VOID)
{
  TestTakePageZero ();
  for (UINTN Index = 0; Index < VECTOR_COUNT; Index++) {
    PlatformPhysicalWrite16 (Index * 4, (UINT16) (0xE000 + Index * 4));
    PlatformPhysicalWrite16 (Index * 4 + 2, 0xF000);
  }

  TestDropPageZero ();
}

UINT32
Vector (IN UINTN Number)
{
  REAL_MODE_FAR_POINTER Vectors[VECTOR_COUNT];

  ReadVectors (Vectors);
  return AsNumber (Vectors[Number]);
}

BOOLEAN
SameVectors (IN CONST REAL_MODE_FAR_POINTER *Left, IN CONST REAL_MODE_FAR_POINTER *Right)
{
  for (UINTN Index = 0; Index < VECTOR_COUNT; Index++) {
    if (AsNumber (Left[Index]) != AsNumber (Right[Index])) {
      return FALSE;
    }
  }

  return TRUE;
}

VOID
CheckPageZeroClosed (IN CONST CHAR8 *When)
{
  UINT64 Entry = ReadPageZeroEntry ();

  TestPrint ("lihtest: page-zero entry %a: 0x%016lx\n", When, Entry);
  TEST_CHECK ((Entry & (PAGE_ZERO_COUNT_MASK | PAGE_ENTRY_XD)) == 0, Entry);
  TEST_CHECK ((Entry & (PAGE_ENTRY_P | PAGE_ENTRY_RW)) == 0, Entry);
}

VOID
SetUpRecord (OUT TEST_RECORD *Test, IN UINT64 Number, IN UINT8 *Image, IN UINT64 Length)
{
  Test->Record.Number  = Number;
  Test->Record.Handler = Image;
  Test->Record.Length  = Length;
  for (UINTN Index = 0; (Image != nullptr) && (Index < Length) && (Index < SNAPSHOT_MAX); Index++) {
    Test->Original[Index] = Image[Index];
  }
}

EFI_STATUS
Publish (IN TEST_RECORD *Test)
{
  EFI_HANDLE Handle = nullptr;
  EFI_STATUS Status;

  Status = gTestBootServices->InstallProtocolInterface (
      &Handle, &gLegacyInterruptHookProtocolGuid, EFI_NATIVE_INTERFACE, &Test->Record
  );
  TestPrint (
      "lihtest: published Number=0x%lx Handler=0x%lx Length=0x%lx, status 0x%lx\n", Test->Record.Number,
      (UINT64) (UINTN) Test->Record.Handler, Test->Record.Length, Status
  );
  return Status;
}

//
// The index of the provider's CopyLegacyRegion call for a record (its
// source is the record's image), or -1; the block goes to Test->Block.
//
INT32
FindInstall (IN TEST_RECORD *Test)
{
  for (UINT32 Index = 1; (mProviderLog != nullptr) && (Index < mProviderLog->Count); Index++) {
    CONST PROVIDER_CALL *Copy = &mProviderLog->Calls[Index];
    if ((Copy->Call == PROVIDER_CALL_COPY_LEGACY_REGION) && (Copy->Source == (UINT64) (UINTN) Test->Record.Handler)) {
      Test->Block = Copy->Address;
      return (INT32) Index;
    }
  }

  return -1;
}

//
// One installed record: the copy is 16-byte aligned below 1 MiB and equal
// to the image; the image's link is Previous and its bytes from 4 on are
// the producer's.
//
VOID
CheckInstalled (IN CONST CHAR8 *Name, IN TEST_RECORD *Test, IN UINT32 Previous)
{
  CONST UINT8 *Image = (CONST UINT8 *) Test->Record.Handler;

  TestPrint ("lihtest: checking record %a\n", Name);
  INT32 CopyIndex = FindInstall (Test);
  if (!TEST_CHECK (CopyIndex >= 0, Test->Record.Number)) {
    return;
  }

  //
  // GetLegacyRegion for the record's length in region 0 at 16-byte
  // alignment, then CopyLegacyRegion from the image into that very block.
  //
  CONST PROVIDER_CALL *Get  = &mProviderLog->Calls[CopyIndex - 1];
  CONST PROVIDER_CALL *Copy = &mProviderLog->Calls[CopyIndex];
  TEST_CHECK (Get->Call == PROVIDER_CALL_GET_LEGACY_REGION, Get->Call);
  TEST_CHECK (Get->Size == Test->Record.Length, Get->Size);
  TEST_CHECK (Get->Region == 0, Get->Region);
  TEST_CHECK (Get->Alignment == 0x10, Get->Alignment);
  TEST_CHECK (Get->Address == Copy->Address, Copy->Address);
  TEST_CHECK (Copy->Size == Test->Record.Length, Copy->Size);
  TEST_CHECK (Copy->Status == EFI_SUCCESS, Copy->Status);

  TestPrint ("lihtest: %a copy at 0x%lx, link %08x\n", Name, Test->Block, AsNumber (FarPointerAt (Image)));
  TEST_CHECK ((Test->Block & 0xF) == 0, Test->Block);
  TEST_CHECK (Test->Block + Test->Record.Length <= 0x100000, Test->Block);
  TEST_CHECK (AsNumber (FarPointerAt (Image)) == Previous, AsNumber (FarPointerAt (Image)));

  BOOLEAN CopyEqual     = TRUE;
  BOOLEAN BodyUnchanged = TRUE;
  for (UINTN Index = 0; Index < Test->Record.Length; Index++) {
    if (((CONST volatile UINT8 *) (UINTN) Test->Block)[Index] != Image[Index]) {
      CopyEqual = FALSE;
    }

    if ((Index >= 4) && (Index < SNAPSHOT_MAX) && (Image[Index] != Test->Original[Index])) {
      BodyUnchanged = FALSE;
    }
  }

  TEST_CHECK (CopyEqual, Test->Block);
  TEST_CHECK (BodyUnchanged, Test->Record.Number);
}

//
// A refused record: no provider call, no vector changed, its image untouched.
//
VOID
CheckRefused (IN CONST CHAR8 *Name, IN TEST_RECORD *Test)
{
  REAL_MODE_FAR_POINTER Before[VECTOR_COUNT];
  REAL_MODE_FAR_POINTER After[VECTOR_COUNT];
  UINT32                Calls = (mProviderLog != nullptr) ? mProviderLog->Count : 0;

  TestPrint ("lihtest: publishing refused record %a\n", Name);
  ReadVectors (Before);
  TEST_CHECK (Publish (Test) == EFI_SUCCESS, 0);
  CheckPageZeroClosed (Name);
  ReadVectors (After);
  TEST_CHECK (SameVectors (Before, After), 0);
  TEST_CHECK (((mProviderLog != nullptr) ? mProviderLog->Count : 0) == Calls, Calls);

  CONST UINT8 *Image     = (CONST UINT8 *) Test->Record.Handler;
  BOOLEAN      Unchanged = TRUE;
  for (UINTN Index = 0; (Image != nullptr) && (Index < sizeof (mImageBad)); Index++) {
    Unchanged = Unchanged && (Image[Index] == Test->Original[Index]);
  }

  TEST_CHECK (Unchanged, 0);
}

//
// The record the sample producer published (the only one before ours).
//
BOOLEAN
FindSampleRecord (VOID)
{
  EFI_HANDLE                     *Handles = nullptr;
  UINTN                           Count   = 0;
  LEGACY_INTERRUPT_HOOK_PROTOCOL *Record  = nullptr;

  if (EFI_ERROR (gTestBootServices->LocateHandleBuffer (
          ByProtocol, &gLegacyInterruptHookProtocolGuid, nullptr, &Count, &Handles
      )))
  {
    return FALSE;
  }

  TEST_CHECK (Count == 1, Count);
  EFI_STATUS Status =
      gTestBootServices->HandleProtocol (Handles[0], &gLegacyInterruptHookProtocolGuid, (VOID **) &Record);
  gTestBootServices->FreePool (Handles);
  if (EFI_ERROR (Status)) {
    return FALSE;
  }

  SetUpRecord (&mSample, Record->Number, (UINT8 *) Record->Handler, Record->Length);
  mSample.Record = *Record;
  TestPrint ("lihtest: sample record Number=0x%lx Length=0x%lx\n", Record->Number, Record->Length);
  TEST_CHECK (Record->Number == 0x1C, Record->Number);
  TEST_CHECK (Record->Length > 4 && Record->Length <= SNAPSHOT_MAX, Record->Length);
  return TRUE;
}

//
// PCI configuration through the I/O ports 0xCF8/0xCFC.
//
UINT32
PciConfigAddress (IN UINT8 Bus, IN UINT8 Device, IN UINT8 Register)
{
  return 0x80000000u | ((UINT32) Bus << 16) | ((UINT32) Device << 11) | (Register & 0xFC);
}

UINT16
PciRead16 (IN UINT8 Bus, IN UINT8 Device, IN UINT8 Register)
{
  PlatformIoWrite32 (PCI_CONFIG_ADDRESS, PciConfigAddress (Bus, Device, Register));
  return PlatformIoRead16 ((UINT16) (PCI_CONFIG_DATA + (Register & 2)));
}

VOID
PciWrite16 (IN UINT8 Bus, IN UINT8 Device, IN UINT8 Register, IN UINT16 Value)
{
  PlatformIoWrite32 (PCI_CONFIG_ADDRESS, PciConfigAddress (Bus, Device, Register));
  PlatformIoWrite16 ((UINT16) (PCI_CONFIG_DATA + (Register & 2)), Value);
}

UINT8
PciSerialBus (VOID)
{
  return (UINT8) (PciRead16 (0, ROOT_PORT_DEVICE, PCI_CFG_SECONDARY_BUS & ~1) >> 8);
}

UINT8
ReadCmos (IN UINT8 Index)
{
  PlatformIoWrite8 (CMOS_INDEX_PORT, Index);
  return PlatformIoRead8 (CMOS_DATA_PORT);
}

VOID
RunCase (IN CONST TEST_CASE &Case)
{
  PAGE_ZERO_LAYOUT      Layout;
  REAL_MODE_FAR_POINTER Vectors[VECTOR_COUNT];
  EFI_STATUS            Status;

  if (!TEST_CHECK (PreparePageZero (Case.ReadOnlyLevel1, &Layout), Layout.Level1Table)) {
    return;
  }

  TestPrint (
      "lihtest: page 0 closed; split 1G=%u 2M=%u, level-1 table 0x%lx, read-only %u\n", Layout.Split1G, Layout.Split2M,
      Layout.Level1Table, Layout.Level1ReadOnly
  );
  TEST_CHECK (Layout.Split2M || Layout.Split1G, 0);
  CheckPageZeroClosed ("after closing");
  SeedVectors ();
  CheckPageZeroClosed ("after seeding the vectors");
  ReadVectors (mInitialVectors);
  TEST_CHECK (AsNumber (mInitialVectors[0x1C]) == 0xF000E070, AsNumber (mInitialVectors[0x1C]));
  TestPrint (
      "lihtest: vector 1C %08x, vector 1D %08x\n", AsNumber (mInitialVectors[0x1C]), AsNumber (mInitialVectors[0x1D])
  );

  if (Case.LoadProvider) {
    if (!TEST_CHECK (LoadAndStartImage ("\\LegacyBiosProvider.efi") == EFI_SUCCESS, 0)) {
      return;
    }

    TEST_CHECK (
        gTestBootServices->LocateProtocol (&gLihTestProviderLogGuid, nullptr, (VOID **) &mProviderLog) == EFI_SUCCESS, 0
    );
  }

  //
  // Before the driver: the sample's record and two of ours on one vector,
  // all installed by the driver's first notification.
  //
  if (!TEST_CHECK (LoadAndStartImage ("\\TimerTickHook.efi") == EFI_SUCCESS, 0) || !TEST_CHECK (FindSampleRecord (), 0))
  {
    return;
  }

  SetUpRecord (&mRecordA, 0x1D, mImageA, sizeof (mImageA));
  SetUpRecord (&mRecordB, 0x1D, mImageB, sizeof (mImageB) - 3);
  SetUpRecord (&mRecordC, 0x1C, mImageC, sizeof (mImageC));
  SetUpRecord (&mRecordLast, 0x1F, mImageLast, sizeof (mImageLast));
  SetUpRecord (&mBadNumber, 0x20, mImageBad, sizeof (mImageBad));
  SetUpRecord (&mBadNumberHigh, 0x100000001ULL, mImageBad, sizeof (mImageBad));
  SetUpRecord (&mBadHandler, 0x1D, nullptr, sizeof (mImageBad));
  SetUpRecord (&mBadLength, 0x1D, mImageBad, 0x20000);
  TEST_CHECK (Publish (&mRecordA) == EFI_SUCCESS, 0);
  TEST_CHECK (Publish (&mRecordB) == EFI_SUCCESS, 0);

  if (Case.SetCmosTo9600) {
    PlatformIoWrite8 (CMOS_INDEX_PORT, CMOS_BAUD_SELECTOR);
    PlatformIoWrite8 (CMOS_DATA_PORT, 0x06);
    TEST_CHECK (ReadCmos (CMOS_BAUD_SELECTOR) == 0x06, ReadCmos (CMOS_BAUD_SELECTOR));
  }

  UINT8 SerialBus = 0;
  if (Case.ClearPciSerialDecode) {
    //
    // OVMF uses the pci-serial as a console; with its I/O decoding off only
    // the driver's own enabling can bring text to it.
    //
    SerialBus      = PciSerialBus ();
    UINT16 Command = PciRead16 (SerialBus, 0, PCI_CFG_COMMAND);
    TestPrint (
        "lihtest: pci-serial at %02x:00.0, vendor %04x, command %04x\n", SerialBus,
        PciRead16 (SerialBus, 0, PCI_CFG_VENDOR_ID), Command
    );
    PciWrite16 (SerialBus, 0, PCI_CFG_COMMAND, Command & ~PCI_COMMAND_IO_SPACE);
    TEST_CHECK (
        (PciRead16 (SerialBus, 0, PCI_CFG_COMMAND) & PCI_COMMAND_IO_SPACE) == 0,
        PciRead16 (SerialBus, 0, PCI_CFG_COMMAND)
    );
  }

  CheckPageZeroClosed ("before the driver");
  Status = LoadAndStartImage ("\\LegacyInterruptHookDxe.efi");

  if (!Case.LoadProvider) {
    //
    // Without a Legacy BIOS protocol the entry fails and the firmware
    // unloads the driver: a later record changes nothing.
    //
    TEST_CHECK (EFI_ERROR (Status), Status);
    CheckRefused ("after a failed start", &mRecordC);
    ReadVectors (Vectors);
    TEST_CHECK (SameVectors (Vectors, mInitialVectors), 0);
    TEST_CHECK (FarPointerAt (mImageA).Offset == 0xCCCC, AsNumber (FarPointerAt (mImageA)));
    TEST_CHECK (gTestBootServices->Stall (1000) == EFI_SUCCESS, 0);
    return;
  }

  TEST_CHECK (Status == EFI_SUCCESS, Status);
  CheckPageZeroClosed ("after the first notification");

  //
  // Sample and A, B: the order in which the driver took A and B decides
  // which one chains to which.
  //
  CheckInstalled ("sample", &mSample, AsNumber (mInitialVectors[0x1C]));
  TEST_CHECK (Vector (0x1C) == VectorOfCopy (mSample.Block), Vector (0x1C));
  TEST_CHECK (FindInstall (&mRecordA) >= 0 && FindInstall (&mRecordB) >= 0, 0);
  BOOLEAN      AFirst = FindInstall (&mRecordA) < FindInstall (&mRecordB);
  TEST_RECORD *First  = AFirst ? &mRecordA : &mRecordB;
  TEST_RECORD *Second = AFirst ? &mRecordB : &mRecordA;
  CheckInstalled ("first on 1D", First, AsNumber (mInitialVectors[0x1D]));
  CheckInstalled ("second on 1D", Second, VectorOfCopy (First->Block));
  TEST_CHECK (Vector (0x1D) == VectorOfCopy (Second->Block), Vector (0x1D));
  TEST_CHECK (mProviderLog->Count == 6, mProviderLog->Count);

  if (Case.SetCmosTo9600) {
    UINT8 Lcr = PlatformIoRead8 (COM1_BASE + R_UART_LCR);
    PlatformIoWrite8 (COM1_BASE + R_UART_LCR, Lcr | B_UART_LCR_DLAB);
    UINT16 Divisor =
        (UINT16) (PlatformIoRead8 (COM1_BASE + R_UART_DLL) | (PlatformIoRead8 (COM1_BASE + R_UART_DLM) << 8));
    PlatformIoWrite8 (COM1_BASE + R_UART_LCR, Lcr);
    TestPrint ("lihtest: COM1 divisor %u, LCR %02x\n", Divisor, Lcr);
    TEST_CHECK (Divisor == 12, Divisor);
    TEST_CHECK (Lcr == 0x03, Lcr);
  }

  if (Case.ClearPciSerialDecode) {
    TEST_CHECK (
        (PciRead16 (SerialBus, 0, PCI_CFG_COMMAND) & PCI_COMMAND_IO_SPACE) != 0,
        PciRead16 (SerialBus, 0, PCI_CFG_COMMAND)
    );
  }

  //
  // After the driver: a record on the sample's vector chains to the
  // sample's copy; the largest vector number is accepted.
  //
  TEST_CHECK (Publish (&mRecordC) == EFI_SUCCESS, 0);
  CheckPageZeroClosed ("after record C");
  CheckInstalled ("C on 1C", &mRecordC, VectorOfCopy (mSample.Block));
  TEST_CHECK (Vector (0x1C) == VectorOfCopy (mRecordC.Block), Vector (0x1C));
  TEST_CHECK (Publish (&mRecordLast) == EFI_SUCCESS, 0);
  CheckPageZeroClosed ("after the record on 1F");
  CheckInstalled ("on 1F", &mRecordLast, AsNumber (mInitialVectors[0x1F]));
  TEST_CHECK (Vector (0x1F) == VectorOfCopy (mRecordLast.Block), Vector (0x1F));

  CheckRefused ("Number 0x20", &mBadNumber);
  CheckRefused ("Number 2^32+1", &mBadNumberHigh);
  CheckRefused ("Handler NULL", &mBadHandler);
  CheckRefused ("Length 0x20000", &mBadLength);

  //
  // Only the hooked vectors changed.
  //
  ReadVectors (Vectors);
  for (UINTN Index = 0; Index < VECTOR_COUNT; Index++) {
    if ((Index != 0x1C) && (Index != 0x1D) && (Index != 0x1F)) {
      TEST_CHECK (AsNumber (Vectors[Index]) == AsNumber (mInitialVectors[Index]), Index);
    }
  }

  TEST_CHECK (mProviderLog->Count == 10, mProviderLog->Count);
  TestPrint ("lihtest: provider calls %u\n", mProviderLog->Count);
}

}  // namespace

extern "C" BOOLEAN
TestSameText (IN CONST CHAR8 *Left, IN CONST CHAR8 *Right)
{
  while ((*Left != '\0') && (*Left == *Right)) {
    Left++;
    Right++;
  }

  return *Left == *Right;
}

extern "C" BOOLEAN
TestCheck (IN BOOLEAN Passed, IN CONST CHAR8 *What, IN UINT64 Value)
{
  if (!Passed) {
    gTestFailures++;
  }

  TestPrint ("lihtest: %a %a (0x%lx)\n", Passed ? "ok" : "FAIL", What, Value);
  return Passed;
}

extern "C" EFI_STATUS EFIAPI
_ModuleEntryPoint (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable)
{
  CHAR8     Name[64];
  TEST_CASE Case = {TRUE, FALSE, FALSE, FALSE};

  gTestImageHandle  = ImageHandle;
  gTestBootServices = SystemTable->BootServices;
  TestSerialInitialize ();
  gTestBootServices->SetWatchdogTimer (0, 0, 0, nullptr);

  //
  // Booted without the harness's fw_cfg file: the plain case.
  //
  CONST CHAR8 *CaseName = FwCfgReadFile ("opt/lih/case", Name, sizeof (Name)) ? Name : "as-built";

  TestPrint ("lihtest: case %a\n", CaseName);
  if (TestSameText (CaseName, "as-built-ro-l1")) {
    Case.ReadOnlyLevel1 = TRUE;
  } else if (TestSameText (CaseName, "cmos")) {
    Case.SetCmosTo9600 = TRUE;
  } else if (TestSameText (CaseName, "no-legacy-bios")) {
    Case.LoadProvider = FALSE;
  } else if (TestSameText (CaseName, "q35-pci")) {
    Case.ClearPciSerialDecode = TRUE;
  } else if (!TestSameText (CaseName, "as-built") && !TestSameText (CaseName, "patched")) {
    TEST_CHECK (FALSE, 0);  // unknown case
  }

  RunCase (Case);

  TestPrint ("lihtest: RESULT %a (%u failures)\n", (gTestFailures == 0) ? "PASS" : "FAIL", gTestFailures);
  SystemTable->RuntimeServices->ResetSystem (EfiResetShutdown, EFI_SUCCESS, 0, nullptr);
  return EFI_SUCCESS;
}
