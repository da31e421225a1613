/** @file
  Names of status codes as %r prints them.

  The names are kept as NUL-separated lists indexed by code, one for the
  codes without the error bit (success and the warnings) and one for the
  error codes: a flat run of characters takes no pointer per name, and so
  neither table space nor a base relocation per name in the image.
**/
#include <Library/PrintLib.h>

namespace {

//
// Codes 0-5 without the error bit.
//
constexpr CHAR8 mWarningNames[] = "Success\0"
                                  "Warning Unknown Glyph\0"
                                  "Warning Delete Failure\0"
                                  "Warning Write Failure\0"
                                  "Warning Buffer Too Small\0"
                                  "Warning Stale Data";

//
// Error codes 0-33; an empty name is a code without one.
//
constexpr CHAR8 mErrorNames[] = "\0"
                                "Load Error\0"
                                "Invalid Parameter\0"
                                "Unsupported\0"
                                "Bad Buffer Size\0"
                                "Buffer Too Small\0"
                                "Not Ready\0"
                                "Device Error\0"
                                "Write Protected\0"
                                "Out of Resources\0"
                                "Volume Corrupt\0"
                                "Volume Full\0"
                                "No Media\0"
                                "Media changed\0"
                                "Not Found\0"
                                "Access Denied\0"
                                "No Response\0"
                                "No mapping\0"
                                "Time out\0"
                                "Not started\0"
                                "Already started\0"
                                "Aborted\0"
                                "ICMP Error\0"
                                "TFTP Error\0"
                                "Protocol Error\0"
                                "Incompatible Version\0"
                                "Security Violation\0"
                                "CRC Error\0"
                                "End of Media\0"
                                "\0"
                                "\0"
                                "End of File\0"
                                "Invalid Language\0"
                                "Compromised Data";

//
// Name number Index of a list of Size bytes (its own terminator included),
// or NULL past the end of the list or for an empty name.
//
CONST CHAR8 *
NameAt (IN CONST CHAR8 *Names, IN UINTN Size, IN UINT64 Index)
{
  CONST CHAR8 *End;

  End = Names + Size - 1;
  for (; (Index != 0) && (Names < End); Index--) {
    while (*Names++ != '\0') {
    }
  }

  return ((Names < End) && (*Names != '\0')) ? Names : nullptr;
}

}  // namespace

extern "C" CONST CHAR8 *
EfiStatusName (IN RETURN_STATUS Status)
{
  if (RETURN_ERROR (Status)) {
    return NameAt (mErrorNames, sizeof (mErrorNames), Status - ENCODE_ERROR (0));
  }

  return NameAt (mWarningNames, sizeof (mWarningNames), Status);
}
