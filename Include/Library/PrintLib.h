/** @file
  The formatter behind debug messages and assertion reports.

  Conversions: %a (ASCII string), %c, %d and %u (32-bit), %x and %X (32-bit,
  upper-case digits), %lx / %ld / %lu (64-bit), %p, %r (EFI status name, or
  8 hex digits for a code without one), %%. A width may lead with 0 to pad
  with zeros. Every "\n" is emitted as CR LF while formatting. Output stops
  at BufferSize - 1 characters, CRs counted; what does not fit is dropped.
**/
#ifndef PRINT_LIB_H_
#define PRINT_LIB_H_

#include <Uefi/UefiBaseType.h>
#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

// Returns the number of characters stored, the terminating NUL not counted.
UINTN AsciiVSPrint (OUT CHAR8 *Buffer, IN UINTN BufferSize, IN CONST CHAR8 *Format, IN va_list Marker);
UINTN AsciiSPrint (OUT CHAR8 *Buffer, IN UINTN BufferSize, IN CONST CHAR8 *Format, ...);
// Name of a status as %r prints it, or NULL for a code without a name.
CONST CHAR8 *EfiStatusName (IN RETURN_STATUS Status);

#ifdef __cplusplus
}
#endif

#endif
