/** @file
  Polled 16550 output on COM2 for the firmware test pieces.
**/
#include <stdarg.h>

#include <IndustryStandard/Uart16550.h>
#include <Platform/Platform.h>
#include <TestSerial.h>

namespace {

// Blocks until the byte is accepted and has no timeout, so a port that never reports an empty
// register holds the caller here.
VOID
PutChar (IN CHAR8 Character)
{
  // Transmit holding register empty before each byte: no FIFO bookkeeping.
  while ((PlatformIoRead8 (TEST_SERIAL_BASE + R_UART_LSR) & B_UART_LSR_THRE) == 0) {
  }

  PlatformIoWrite8 (TEST_SERIAL_BASE + R_UART_THR, (UINT8) Character);
}

// Adds the CR before each LF, which the callers therefore leave out. A null pointer prints as
// "(null)" instead of being followed.
VOID
PutString (IN CONST CHAR8 *String)
{
  if (String == nullptr) {
    String = "(null)";
  }

  for (; *String != '\0'; String++) {
    if (*String == '\n') {
      PutChar ('\r');
    }

    PutChar (*String);
  }
}

// Width counts digits only and leaves the sign out: -42 with Width 5 gives "-00042". Base must lie
// in 2 to 16, the range of the digit table.
VOID
PutNumber (IN UINT64 Value, IN UINT32 Base, IN UINT32 Width, IN BOOLEAN Negative)
{
  // The longest value, 2^64 - 1 in base 10, has 20 digits.
  CHAR8  Digits[24];
  UINT32 Count;

  Count = 0;
  // Digits come out lowest first and are sent in reverse below. The body runs once even for 0,
  // which so prints as "0".
  do {
    Digits[Count++] = "0123456789ABCDEF"[Value % Base];
    Value /= Base;
  } while (Value != 0);

  if (Negative) {
    PutChar ('-');
  }

  while (Width > Count) {
    PutChar ('0');
    Width--;
  }

  while (Count > 0) {
    PutChar (Digits[--Count]);
  }
}

}  // namespace

extern "C" VOID
TestSerialInitialize (VOID)
{
  // With DLAB set, the next two writes reach the divisor latch instead of the data and interrupt
  // enable registers.
  PlatformIoWrite8 (TEST_SERIAL_BASE + R_UART_LCR, B_UART_LCR_DLAB);
  PlatformIoWrite8 (TEST_SERIAL_BASE + R_UART_DLM, 0);
  PlatformIoWrite8 (TEST_SERIAL_BASE + R_UART_DLL, 1);  // 115200 bit/s
  // Selects the 8N1 frame and clears DLAB, so that PutChar's writes reach the transmit register
  // again.
  PlatformIoWrite8 (TEST_SERIAL_BASE + R_UART_LCR, 0x03);
  PlatformIoWrite8 (TEST_SERIAL_BASE + R_UART_FCR, B_UART_FCR_FIFO_ENABLE);
  PlatformIoWrite8 (TEST_SERIAL_BASE + R_UART_MCR, 0);
}

extern "C" VOID
TestPrint (IN CONST CHAR8 *Format, ...)
{
  va_list Marker;
  UINT32  Width;
  BOOLEAN Long;
  INT32   Signed;

  va_start (Marker, Format);
  for (; *Format != '\0'; Format++) {
    if (*Format != '%') {
      // Literal text goes through PutString for its CR LF handling; a newline passed by %c goes
      // out bare.
      CHAR8 Single[2] = {*Format, '\0'};
      PutString (Single);
      continue;
    }

    Format++;
    Width = 0;
    while ((*Format >= '0') && (*Format <= '9')) {
      Width = Width * 10 + (UINT32) (*Format - '0');
      Format++;
    }

    Long = FALSE;
    if (*Format == 'l') {
      Long = TRUE;
      Format++;
    }

    switch (*Format) {
    case 'a':
      PutString (va_arg (Marker, CONST CHAR8 *));
      break;
    case 'c':
      PutChar ((CHAR8) va_arg (Marker, int));
      break;
    case 'd':
      Signed = va_arg (Marker, INT32);
      // Widening to 64 bits before negating keeps the lowest INT32 in range: -2147483648 becomes
      // 2147483648.
      PutNumber (Signed < 0 ? (UINT64) (-(INT64) Signed) : (UINT64) Signed, 10, Width, Signed < 0);
      break;
    case 'u':
      PutNumber (va_arg (Marker, UINT32), 10, Width, FALSE);
      break;
    case 'x':
      PutNumber (Long ? va_arg (Marker, UINT64) : va_arg (Marker, UINT32), 16, Width, FALSE);
      break;
    case '\0':
      // Format ends in the middle of a specifier: step back so that the loop's increment lands on
      // the terminator and not past it.
      Format--;
      break;
    default:
      PutChar (*Format);
      break;
    }
  }

  va_end (Marker);
}
