/** @file
  The cases of the firmware test application: what each case changes, the
  records it publishes and the checks on what the driver installed.
**/
#ifndef TEST_CASES_H_
#define TEST_CASES_H_

#include <Protocol/LegacyInterruptHook.h>
#include <Protocol/LegacyBios.h>
#include <ProviderLog.h>

#include "TestApp.h"

//
// The real-mode vectors a record may name (0x00-0x1F).
//
#define VECTOR_COUNT 0x20
//
// Bytes of a record's image kept from before the installer saw it.
//
#define SNAPSHOT_MAX 64

//
// The test's real-mode handlers (TestHandlers.nasm): record images, each
// gTestImageSize bytes (the one for 1Fh gTestImageLastSize) ending in
// gTestPatternLength pattern bytes, and the terminal handler that the
// original vectors point at, entry n at offset 4 * n.
//
extern "C" {
extern UINT8        gTestImageA[];
extern UINT8        gTestImageB[];
extern UINT8        gTestImageC[];
extern UINT8        gTestImageBad[];
extern UINT8        gTestImageLast[];
extern CONST UINT32 gTestImageSize;
extern CONST UINT32 gTestImageLastSize;
extern CONST UINT32 gTestPatternLength;
extern CONST UINT8  gTerminalHandler[];
extern CONST UINT32 gTerminalHandlerSize;
}

//
// The path log the handlers append to, in page 0: a count word, then one
// word per handler entered (its code segment, or TERMINAL_MARK | vector for
// the terminal handler).
//
#define PATH_LOG_COUNT   0x4F0
#define PATH_LOG_FIRST   0x4F2
#define PATH_LOG_ENTRIES 7
#define TERMINAL_MARK    0xFF00

struct TEST_CASE {
  BOOLEAN LoadProvider;
  BOOLEAN ReadOnlyLevel1;
  BOOLEAN SetCmosTo9600;
  BOOLEAN ClearPciSerialDecode;
  BOOLEAN StressOnProcessors;
  //
  // The provider, the driver and the sample came from the firmware's own
  // volume, dispatched before the boot manager started this application;
  // DispatchedProvider says whether the provider was among them.
  //
  BOOLEAN Dispatched;
  BOOLEAN DispatchedProvider;
  BOOLEAN IdleInRealMode;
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
// The provider's call log; NULL in the case without a provider.
//
extern LIH_TEST_PROVIDER_LOG_PROTOCOL *gTestProviderLog;

//
// Runs one case from closing page 0 to the last record.
//
VOID RunCase (IN CONST TEST_CASE &Case);

//
// The case of pieces the firmware dispatched (DispatchedCase.cpp).
//
VOID RunDispatchedCase (IN CONST TEST_CASE &Case);

//
// The vector table (VectorTable.cpp).
//
REAL_MODE_FAR_POINTER FarPointerAt (IN CONST VOID *Address);
UINT32                AsNumber (IN REAL_MODE_FAR_POINTER Pointer);
UINT32                VectorOfCopy (IN UINT64 Block);
VOID                  ReadVectors (OUT REAL_MODE_FAR_POINTER *Vectors);
BOOLEAN               PlaceTerminalHandler (VOID);
BOOLEAN               SeedVectors (VOID);
UINT32                OriginalVector (IN UINTN Number);
UINT32                Vector (IN UINTN Number);
BOOLEAN               SameVectors (IN CONST REAL_MODE_FAR_POINTER *Left, IN CONST REAL_MODE_FAR_POINTER *Right);

//
// Publishing records and checking what became of them (RecordChecks.cpp).
//
VOID       CheckPageZeroClosed (IN CONST CHAR8 *When);
VOID       SetUpRecord (OUT TEST_RECORD *Test, IN UINT64 Number, IN UINT8 *Image, IN UINT64 Length);
EFI_STATUS Publish (IN TEST_RECORD *Test);
INT32      FindInstall (IN TEST_RECORD *Test);
VOID       CheckInstalled (IN CONST CHAR8 *Name, IN TEST_RECORD *Test, IN UINT32 Previous);
VOID       CheckRefused (IN CONST CHAR8 *Name, IN TEST_RECORD *Test);
BOOLEAN    FindSampleRecord (OUT TEST_RECORD *Sample, IN CONST TEST_RECORD *Ours = nullptr);

//
// Real-mode calls through the provider's Int86 (RealModeChecks.cpp): the
// path one INT took, newest copy first, checked against the copies'
// segments and the terminal handler.
//
// SI as passed into every call; only the handler on 1Fh changes it.
#define REAL_MODE_SI_IN 0x5151

struct REAL_MODE_PATH {
  UINT8   Vector;
  UINT16  Segments[PATH_LOG_ENTRIES];  // copies entered, newest first; the terminal follows
  UINT32  Count;
  BOOLEAN CarryIn;  // CF passed in; the terminal's IRET hands it back
  UINT16  SiOnReturn;
};

BOOLEAN CheckRealModePath (IN CONST REAL_MODE_PATH &Path);
BOOLEAN CheckSampleInRealMode (IN CONST TEST_RECORD &Newer, IN CONST TEST_RECORD &Sample);
VOID    CheckRefusalWithCr3AboveFourGiB (VOID);
UINT16  SegmentOf (IN CONST TEST_RECORD &Test);

//
// The serial settings the cmos and q35-pci cases change and check around
// the driver's start (SerialSettings.cpp).
//
VOID  SetCmosTo9600 (VOID);
UINT8 ClearPciSerialDecode (VOID);
VOID  CheckPciSerialDecodeOn (IN UINT8 SerialBus);
VOID  CheckCom1At9600 (VOID);

//
// The page-zero guard on every processor while records arrive
// (ProcessorStress.cpp).
//
VOID RunProcessorStress (VOID);

//
// The sample's chain run by the timer interrupt while the processor idles
// in real mode (IdleChecks.cpp). gTestCountingImage counts its entries in
// the dword at IDLE_ENTRY_COUNT and writes into its own copy at offset
// gTestCountingMarkOffset, which locked shadow RAM must drop.
//
#define IDLE_ENTRY_COUNT 0x4F0
#define IDLE_TICKS       18

extern "C" {
extern UINT8        gTestCountingImage[];
extern CONST UINT32 gTestCountingImageSize;
extern CONST UINT32 gTestCountingMarkOffset;
}

VOID RunIdleCase (VOID);

#endif
