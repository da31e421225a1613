/** @file
  A small formatter for diagnostics. Lines leave it with CR LF endings
  because the serial console needs both; the conversion happens here so the
  255-character bound counts the CRs that actually reach the port.
**/
#include <Library/PrintLib.h>

namespace {

struct PRINT_SINK {
  CHAR8 *Buffer;
  UINTN  Capacity;  // characters that fit, the terminating NUL excluded
  UINTN  Count;
};

VOID
PutChar (IN OUT PRINT_SINK *Sink, IN CHAR8 Character)
{
  if (Sink->Count < Sink->Capacity) {
    Sink->Buffer[Sink->Count++] = Character;
  }
}

VOID
PutText (IN OUT PRINT_SINK *Sink, IN CONST CHAR8 *Text)
{
  for (; *Text != '\0'; Text++) {
    if (*Text == '\n') {
      PutChar (Sink, '\r');
    }

    PutChar (Sink, *Text);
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

//
// A status without a name prints as 8 hex digits: bit 31 carries the error
// bit, bits 30-0 the code's low 31 bits.
//
VOID
PutStatus (IN OUT PRINT_SINK *Sink, IN RETURN_STATUS Status)
{
  CONST CHAR8 *Name;
  UINT64       Short;

  Name = EfiStatusName (Status);
  if (Name != NULL) {
    PutText (Sink, Name);
    return;
  }

  Short = Status & 0x7FFFFFFFULL;
  if (RETURN_ERROR (Status)) {
    Short |= 0x80000000ULL;
  }

  PutNumber (Sink, Short, 16, FALSE, 8, '0');
}

}  // namespace

extern "C" UINTN
AsciiVSPrint (OUT CHAR8 *Buffer, IN UINTN BufferSize, IN CONST CHAR8 *Format, IN va_list Marker)
{
  PRINT_SINK   Sink;
  UINTN        Width;
  CHAR8        Pad;
  BOOLEAN      Long;
  INT64        Signed;
  CONST CHAR8 *Text;
  CHAR8        Single[2];

  if ((Buffer == NULL) || (BufferSize == 0)) {
    return 0;
  }

  Sink.Buffer   = Buffer;
  Sink.Capacity = BufferSize - 1;
  Sink.Count    = 0;

  for (; *Format != '\0'; Format++) {
    if (*Format != '%') {
      Single[0] = *Format;
      Single[1] = '\0';
      PutText (&Sink, Single);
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

    switch (*Format) {
    case 'a':
      Text = va_arg (Marker, CONST CHAR8 *);
      PutText (&Sink, (Text != NULL) ? Text : "<null string>");
      break;
    case 'c':
      Single[0] = (CHAR8) va_arg (Marker, int);
      Single[1] = '\0';
      PutText (&Sink, Single);
      break;
    case 'd':
      Signed = Long ? va_arg (Marker, INT64) : (INT64) va_arg (Marker, INT32);
      PutNumber (&Sink, (Signed < 0) ? 0 - (UINT64) Signed : (UINT64) Signed, 10, Signed < 0, Width, Pad);
      break;
    case 'u':
      PutNumber (&Sink, Long ? va_arg (Marker, UINT64) : va_arg (Marker, UINT32), 10, FALSE, Width, Pad);
      break;
    case 'x':
    case 'X':
      PutNumber (&Sink, Long ? va_arg (Marker, UINT64) : va_arg (Marker, UINT32), 16, FALSE, Width, Pad);
      break;
    case 'p':
      PutNumber (&Sink, (UINT64) (UINTN) va_arg (Marker, VOID *), 16, FALSE, 16, '0');
      break;
    case 'r':
      PutStatus (&Sink, va_arg (Marker, RETURN_STATUS));
      break;
    case '\0':
      Format--;
      break;
    default:
      Single[0] = *Format;
      Single[1] = '\0';
      PutText (&Sink, Single);
      break;
    }
  }

  Buffer[Sink.Count] = '\0';
  return Sink.Count;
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
