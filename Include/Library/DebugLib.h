/** @file
  Debug messages and assertions. Messages are filtered by PcdDebugMask,
  PcdDebugFixedLevel and PcdDebugRuntimeLevel and go to SerialPortWrite;
  assertion reports go out whatever the levels. After a report execution
  continues: callers take the sound path themselves.
**/
#ifndef DEBUG_LIB_H_
#define DEBUG_LIB_H_

#include <Uefi/UefiBaseType.h>

#define DEBUG_ERROR 0x80000000u

#define DEBUG_PROPERTY_DEBUG_ASSERT_ENABLED 0x01
#define DEBUG_PROPERTY_DEBUG_PRINT_ENABLED  0x02

#ifdef __cplusplus
extern "C" {
#endif

VOID    DebugPrint (IN UINTN ErrorLevel, IN CONST CHAR8 *Format, ...);
VOID    DebugAssert (IN CONST CHAR8 *FileName, IN UINTN LineNumber, IN CONST CHAR8 *Description);
BOOLEAN DebugAssertEnabled (VOID);
BOOLEAN DebugPrintEnabled (VOID);
BOOLEAN DebugPrintLevelEnabled (IN UINTN ErrorLevel);
// Messages and reports dropped because they were raised while another was
// being written (from inside the serial output path).
UINTN DebugDroppedReportCount (VOID);

// Constructor of the library: brings up the serial port before any output.
RETURN_STATUS DebugLibConstructor (VOID);

#ifdef __cplusplus
}
#endif

#define _DEBUG_PRINT(Level, ...)          \
  do {                                    \
    if (DebugPrintLevelEnabled (Level)) { \
      DebugPrint (Level, __VA_ARGS__);    \
    }                                     \
  } while (FALSE)

#define DEBUG(Expression)       \
  do {                          \
    if (DebugPrintEnabled ()) { \
      _DEBUG_PRINT Expression;  \
    }                           \
  } while (FALSE)

//
// The report quotes the condition after macro expansion, so NULL reads as
// "((void *) 0)" in it. Hence the extra level of expansion.
//
#define _ASSERT_EXPANDED(Expression)                   \
  do {                                                 \
    if (DebugAssertEnabled ()) {                       \
      if (!(Expression)) {                             \
        DebugAssert (__FILE__, __LINE__, #Expression); \
      }                                                \
    }                                                  \
  } while (FALSE)
#define ASSERT(Expression) _ASSERT_EXPANDED (Expression)

#define ASSERT_EFI_ERROR(StatusParameter)                                             \
  do {                                                                                \
    if (DebugAssertEnabled ()) {                                                      \
      if (EFI_ERROR (StatusParameter)) {                                              \
        DEBUG ((DEBUG_ERROR, "\nASSERT_EFI_ERROR (Status = %r)\n", StatusParameter)); \
        DebugAssert (__FILE__, __LINE__, "!EFI_ERROR (" #StatusParameter ")");        \
      }                                                                               \
    }                                                                                 \
  } while (FALSE)

#endif
