/** @file
  Names of status codes as %r prints them.

  The names are kept as NUL-separated lists indexed by code, one for the
  codes without the error bit (success and the warnings) and one for the
  error codes, both built from Uefi/UefiStatusNames.h: a flat run of
  characters takes no pointer per name, and so neither table space nor a
  base relocation per name in the image.
**/
#include <Library/PrintLib.h>
#include <Uefi/UefiStatusNames.h>

namespace {

#define STATUS_TEXT(Name, Text) Text "\0"
#define GAP_TEXT()              "\0"

//
// The codes without the error bit, then the error codes.
//
constexpr CHAR8 mWarningNames[] = UEFI_WARNING_STATUSES (STATUS_TEXT);
constexpr CHAR8 mErrorNames[]   = UEFI_ERROR_STATUSES (STATUS_TEXT, GAP_TEXT);

//
// A name's place in its list is its code: checked entry by entry.
//
#define STATUS_CODE(Name, Text) (Name),
#define GAP_CODE()              RETURN_STATUS (~0ULL),

constexpr RETURN_STATUS mWarningCodes[] = {UEFI_WARNING_STATUSES (STATUS_CODE)};
constexpr RETURN_STATUS mErrorCodes[]   = {UEFI_ERROR_STATUSES (STATUS_CODE, GAP_CODE)};

constexpr bool
CodesArePlaces (CONST RETURN_STATUS *Codes, UINTN Count, RETURN_STATUS Base)
{
  for (UINTN Index = 0; Index < Count; Index++) {
    if ((Codes[Index] != RETURN_STATUS (~0ULL)) && (Codes[Index] != Base + Index)) {
      return false;
    }
  }

  return true;
}

static_assert (
    CodesArePlaces (mWarningCodes, sizeof (mWarningCodes) / sizeof (mWarningCodes[0]), 0),
    "warnings in code order"
);
static_assert (
    CodesArePlaces (mErrorCodes, sizeof (mErrorCodes) / sizeof (mErrorCodes[0]), ENCODE_ERROR (0)),
    "errors in code order"
);

#undef STATUS_TEXT
#undef GAP_TEXT
#undef STATUS_CODE
#undef GAP_CODE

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
