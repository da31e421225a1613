/** @file
  Debug messages and assertion reports on the serial port.

  A message passes two level filters: PcdDebugFixedLevel, fixed in the
  image, and PcdDebugRuntimeLevel, which a patch step may change in the
  built image and which is therefore read at every message. An assertion
  report goes out whatever the levels. Nothing here halts: after a report
  the caller carries on along its own failure path.

  A message or report raised while another is being formatted or written
  comes from inside the output path itself (a failed check in the serial
  port, configuration or formatting code). Writing it would run the same
  path and raise it again, without end, so it is dropped and counted. One
  processor and one flow of control run here, so a plain flag suffices: a
  handler that interrupts the output returns before the output goes on.
**/
#include <Library/DebugLib.h>
#include <Library/PcdLib.h>
#include <Library/PrintLib.h>
#include <Library/SerialPortLib.h>

//
// One message or report: at most 255 characters, CRs included.
//
#define MAX_DEBUG_MESSAGE_LENGTH 0x100

static BOOLEAN mReportInProgress;
static UINTN   mDroppedReports;

//
// TRUE when the caller may format and write; it then calls EndReport.
//
static BOOLEAN
BeginReport (VOID)
{
  if (mReportInProgress) {
    mDroppedReports++;
    return FALSE;
  }

  mReportInProgress = TRUE;
  return TRUE;
}

static VOID
EndReport (VOID)
{
  mReportInProgress = FALSE;
}

extern "C" RETURN_STATUS
DebugLibConstructor (VOID)
{
  return SerialPortInitialize ();
}

extern "C" VOID
DebugPrint (IN UINTN ErrorLevel, IN CONST CHAR8 *Format, ...)
{
  CHAR8   Buffer[MAX_DEBUG_MESSAGE_LENGTH];
  va_list Marker;
  UINTN   Length;

  if ((ErrorLevel & PcdGet32 (PcdDebugRuntimeLevel)) == 0) {
    return;
  }

  if (!BeginReport ()) {
    return;
  }

  va_start (Marker, Format);
  Length = AsciiVSPrint (Buffer, sizeof (Buffer), Format, Marker);
  va_end (Marker);

  SerialPortWrite ((UINT8 *) Buffer, Length);
  EndReport ();
}

extern "C" VOID
DebugAssert (IN CONST CHAR8 *FileName, IN UINTN LineNumber, IN CONST CHAR8 *Description)
{
  CHAR8 Buffer[MAX_DEBUG_MESSAGE_LENGTH];
  UINTN Length;

  if (!BeginReport ()) {
    return;
  }

  Length = AsciiSPrint (Buffer, sizeof (Buffer), "ASSERT %a(%d): %a\n", FileName, (INT32) LineNumber, Description);
  SerialPortWrite ((UINT8 *) Buffer, Length);
  EndReport ();
}

extern "C" UINTN
DebugDroppedReportCount (VOID)
{
  return mDroppedReports;
}

extern "C" BOOLEAN
DebugAssertEnabled (VOID)
{
  return (PcdGet8 (PcdDebugMask) & DEBUG_PROPERTY_DEBUG_ASSERT_ENABLED) != 0;
}

extern "C" BOOLEAN
DebugPrintEnabled (VOID)
{
  return (PcdGet8 (PcdDebugMask) & DEBUG_PROPERTY_DEBUG_PRINT_ENABLED) != 0;
}

extern "C" BOOLEAN
DebugPrintLevelEnabled (IN UINTN ErrorLevel)
{
  return (ErrorLevel & PcdGet32 (PcdDebugFixedLevel)) != 0;
}
