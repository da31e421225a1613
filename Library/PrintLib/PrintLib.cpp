/** @file
  A small formatter for diagnostics. Lines leave it with CR LF endings
  because the serial console needs both; the conversion happens here so the
  255-character bound counts the CRs that actually reach the port.
**/
#include <Library/PrintLib.h>

namespace {

struct PRINT_SINK {
  CHAR8 *Cursor;
  CHAR8 *End;  // where the terminating NUL goes once the buffer is full
};

//
// Out of line: inlined at each of its many call sites, the bounds check
// takes more of the image than the calls do.
//
__attribute__ ((noinline)) VOID
PutChar (IN OUT PRINT_SINK *Sink, IN CHAR8 Character)
{
  if (Sink->Cursor < Sink->End) {
    *Sink->Cursor++ = Character;
  }
}

//
// A character of text, "\n" sent as CR LF.
//
VOID
PutTextChar (IN OUT PRINT_SINK *Sink, IN CHAR8 Character)
{
  if (Character == '\n') {
    PutChar (Sink, '\r');
  }

  PutChar (Sink, Character);
}

VOID
PutText (IN OUT PRINT_SINK *Sink, IN CONST CHAR8 *Text)
{
  for (; *Text != '\0'; Text++) {
    PutTextChar (Sink, *Text);
  }
}

//
// Digits of Value in Radix, padded to Width with Pad; Negative adds a sign
// ahead of any zero padding.
//
VOID
PutNumber (IN OUT PRINT_SINK *Sink, IN UINT64 Value, IN UINT32 Radix, IN BOOLEAN Negative, IN UINTN Width, IN CHAR8 Pad)
{
  static CONST CHAR8 Digits[] = "0123456789ABCDEF";
  CHAR8              Reversed[24];
  UINTN              Length;
  UINTN              Used;

  Length = 0;
  do {
    Reversed[Length++] = Digits[Value % Radix];
    Value /= Radix;
  } while (Value != 0);

  Used = Length + (Negative ? 1 : 0);
  if (Negative && (Pad == '0')) {
    PutChar (Sink, '-');
  }

  for (; Used < Width; Used++) {
    PutChar (Sink, Pad);
  }

  if (Negative && (Pad != '0')) {
    PutChar (Sink, '-');
  }

  while (Length > 0) {
    PutChar (Sink, Reversed[--Length]);
  }
}

}  // namespace

extern "C" UINTN
AsciiVSPrint (OUT CHAR8 *Buffer, IN UINTN BufferSize, IN CONST CHAR8 *Format, IN va_list Marker)
{
  PRINT_SINK    Sink;
  UINTN         Width;
  CHAR8         Pad;
  BOOLEAN       Long;
  UINT32        Radix;
  BOOLEAN       Negative;
  UINT64        Value;
  INT64         Signed;
  RETURN_STATUS Status;
  CONST CHAR8  *Text;
  CHAR8         Character;

  if ((Buffer == NULL) || (BufferSize == 0)) {
    return 0;
  }

  Sink.Cursor = Buffer;
  Sink.End    = Buffer + BufferSize - 1;

  for (; *Format != '\0'; Format++) {
    if (*Format != '%') {
      PutTextChar (&Sink, *Format);
      continue;
    }

    Format++;
    Pad   = ' ';
    Width = 0;
    Long  = FALSE;
    if (*Format == '0') {
      Pad = '0';
      Format++;
    }

    while ((*Format >= '0') && (*Format <= '9')) {
      Width = Width * 10 + (UINTN) (*Format - '0');
      Format++;
    }

    if (*Format == 'l') {
      Long = TRUE;
      Format++;
    }

    //
    // Text conversions are done here; the numeric ones leave their value
    // and its form for the one PutNumber below.
    //
    Radix    = 10;
    Negative = FALSE;
    switch (*Format) {
    case 'a':
      Text = va_arg (Marker, CONST CHAR8 *);
      PutText (&Sink, (Text != NULL) ? Text : "<null string>");
      continue;
    case 'c':
      // A NUL character prints as nothing.
      Character = (CHAR8) va_arg (Marker, int);
      if (Character != '\0') {
        PutTextChar (&Sink, Character);
      }

      continue;
    case 'd':
      Signed   = Long ? va_arg (Marker, INT64) : (INT64) va_arg (Marker, INT32);
      Negative = Signed < 0;
      Value    = Negative ? 0 - (UINT64) Signed : (UINT64) Signed;
      break;
    case 'x':
    case 'X':
      Radix = 16;
      [[fallthrough]];
    case 'u':
      Value = Long ? va_arg (Marker, UINT64) : va_arg (Marker, UINT32);
      break;
    case 'p':
      Value = (UINT64) (UINTN) va_arg (Marker, VOID *);
      Radix = 16;
      Width = 16;
      Pad   = '0';
      break;
    case 'r':
      Status = va_arg (Marker, RETURN_STATUS);
      Text   = EfiStatusName (Status);
      if (Text != NULL) {
        PutText (&Sink, Text);
        continue;
      }

      //
      // A status without a name prints as 8 hex digits: bit 31 carries
      // the error bit, bits 30-0 the code's low 31 bits.
      //
      Value = Status & 0x7FFFFFFFULL;
      if (RETURN_ERROR (Status)) {
        Value |= 0x80000000ULL;
      }

      Radix = 16;
      Width = 8;
      Pad   = '0';
      break;
    case '\0':
      // The format ends inside a conversion: let the loop see the end.
      Format--;
      continue;
    default:
      PutTextChar (&Sink, *Format);
      continue;
    }

    PutNumber (&Sink, Value, Radix, Negative, Width, Pad);
  }

  *Sink.Cursor = '\0';
  return (UINTN) (Sink.Cursor - Buffer);
}

extern "C" UINTN
AsciiSPrint (OUT CHAR8 *Buffer, IN UINTN BufferSize, IN CONST CHAR8 *Format, ...)
{
  va_list Marker;
  UINTN   Count;

  va_start (Marker, Format);
  Count = AsciiVSPrint (Buffer, BufferSize, Format, Marker);
  va_end (Marker);
  return Count;
}
