/** @file
  Debug messages and assertion reports on the serial port.

  A message passes two level filters: PcdDebugFixedLevel, fixed in the
  image, and PcdDebugRuntimeLevel, which a patch step may change in the
  built image and which is therefore read at every message. An assertion
  report goes out whatever the levels. Nothing here halts: after a report
  the caller carries on along its own failure path.

  A message or report raised while another is being formatted or written
  has interrupted it: a notification of higher priority, or a failed check
  inside the output path itself (the serial port, configuration or
  formatting code). It goes out between the interrupted message's bytes.
  One raised while that one is being written comes from the output path
  running again for it, and would run it again without end: it is dropped
  and counted. One processor and one flow of control run here, so a plain
  depth suffices: an interrupting message ends before the one it
  interrupted goes on.
**/
#include <Library/DebugLib.h>
#include <Library/PcdLib.h>
#include <Library/PrintLib.h>
#include <Library/SerialPortLib.h>

//
// One message or report: at most 255 characters, CRs included.
//
#define MAX_DEBUG_MESSAGE_LENGTH 0x100

//
// The message being written and one that interrupted it.
//
#define MAX_REPORT_DEPTH 2

static UINTN mReportDepth;
static UINTN mDroppedReports;

//
// TRUE when the caller may format and write; it then calls EndReport.
//
static BOOLEAN
BeginReport (VOID)
{
  if (mReportDepth >= MAX_REPORT_DEPTH) {
    mDroppedReports++;
    return FALSE;
  }

  mReportDepth++;
  return TRUE;
}

static VOID
WriteReport (IN CHAR8 *Buffer, IN UINTN Length)
{
  SerialPortWrite ((UINT8 *) Buffer, Length);
  if (mReportDepth > 1) {
    //
    // The interrupted message goes on filling a burst it began on an empty
    // transmit FIFO, without polling: leave the FIFO empty again.
    //
    SerialPortWrite ((UINT8 *) Buffer, 0);
  }
}

static VOID
EndReport (VOID)
{
  mReportDepth--;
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

  WriteReport (Buffer, Length);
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
  WriteReport (Buffer, Length);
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
