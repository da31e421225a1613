/** @file
  Debug messages and assertion reports on the serial port.

  A message passes two level filters: PcdDebugFixedLevel, fixed in the
  image, and PcdDebugRuntimeLevel, which a patch step may change in the
  built image and which is therefore read at every message. An assertion
  report goes out whatever the levels. Nothing here halts: after a report
  the caller carries on along its own failure path.
**/
#include <Library/DebugLib.h>
#include <Library/PcdLib.h>
#include <Library/PrintLib.h>
#include <Library/SerialPortLib.h>

//
// One message or report: at most 255 characters, CRs included.
//
#define MAX_DEBUG_MESSAGE_LENGTH 0x100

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

  va_start (Marker, Format);
  Length = AsciiVSPrint (Buffer, sizeof (Buffer), Format, Marker);
  va_end (Marker);

  SerialPortWrite ((UINT8 *) Buffer, Length);
}

extern "C" VOID
DebugAssert (IN CONST CHAR8 *FileName, IN UINTN LineNumber, IN CONST CHAR8 *Description)
{
  CHAR8 Buffer[MAX_DEBUG_MESSAGE_LENGTH];
  UINTN Length;

  Length = AsciiSPrint (Buffer, sizeof (Buffer), "ASSERT %a(%d): %a\n", FileName, (INT32) LineNumber, Description);
  SerialPortWrite ((UINT8 *) Buffer, Length);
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
