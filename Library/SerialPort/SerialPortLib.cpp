/** @file
  Polled output on a 16550-compatible UART. The UART's programming lives
  in the device: nothing is kept between calls, and the base is located
  again for every call and every burst.

  Every wait gives up once it has lasted longer than the longest drain of a
  full burst, measured by the 8254's channel 2 and not by counting polls,
  whose duration depends on the bus: a stuck UART slows a boot down but
  never stops it, and a slow line on a fast bus is never cut off.
**/
#include <IndustryStandard/Uart16550.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/PlatformHookLib.h>
#include <Library/SerialPortLib.h>
#include <Library/TimerLib.h>

#include "SerialPortInternal.h"

// clang-format off
//
// CMOS RAM, always reached through ports, even with a memory-mapped UART.
//
#define CMOS_INDEX_PORT              0x70
#define CMOS_DATA_PORT               0x71
#define CMOS_UART_RATE_SELECT        0x6F
#define   B_CMOS_UART_RATE           0x06           // 115200, 57600, 19200, 9600 bit/s
// clang-format on

static CONST UINT16 mDivisorOfRate[4] = {
    UART_DIVISOR_BASE_RATE / 115200,
    UART_DIVISOR_BASE_RATE / 57600,
    UART_DIVISOR_BASE_RATE / 19200,
    UART_DIVISOR_BASE_RATE / 9600,
};

//
// Bytes a burst may hand to the UART without polling: what its transmit
// FIFO holds once the transmitter is empty.
//
static UINTN
BurstSize (VOID)
{
  return PcdUartBurstSize (PcdGet8 (PcdUartFifoControl), PcdGet32 (PcdUartExtendedTxFifoSize));
}

typedef struct {
  UINTN         Polls;
  PIT_STOPWATCH Stopwatch;
} UART_WAIT;

//
// Called after each poll that did not see what the wait awaits; FALSE once
// the wait has lasted its limit. The stopwatch starts only with the first
// reading, so that short waits never touch the timer: the limit then
// counts from a few hundred polls in, which only lengthens it.
//
static BOOLEAN
WaitGoesOn (IN OUT UART_WAIT *Wait)
{
  UINT64 LimitTicks;

  Wait->Polls++;
  if ((Wait->Polls % UART_POLLS_PER_TIMER_READING) != 0) {
    return TRUE;
  }

  if (Wait->Polls == UART_POLLS_PER_TIMER_READING) {
    StopwatchStart (&Wait->Stopwatch);
    return TRUE;
  }

  LimitTicks =
      (UINT64) BurstSize () * UART_LONGEST_FRAME_BITS * UART_WAIT_MARGIN * PIT_INPUT_FREQUENCY / UART_SLOWEST_RATE;
  return (BOOLEAN) (StopwatchTicks (&Wait->Stopwatch) < LimitTicks);
}

static BOOLEAN
WaitForLineStatus (IN UINT64 Base, IN UINT8 Bits)
{
  UART_WAIT Wait;

  Wait.Polls = 0;
  do {
    if ((ReadUartRegister (Base, R_UART_LSR) & Bits) == Bits) {
      return TRUE;
    }
  } while (WaitGoesOn (&Wait));

  return FALSE;
}

static BOOLEAN
WaitForWritable (IN UINT64 Base)
{
  UART_WAIT Wait;

  Wait.Polls = 0;
  do {
    if (UartWritable (Base)) {
      return TRUE;
    }
  } while (WaitGoesOn (&Wait));

  return FALSE;
}

static UINT16
SelectedDivisor (VOID)
{
  IoWrite8 (CMOS_INDEX_PORT, CMOS_UART_RATE_SELECT);
  return mDivisorOfRate[(IoRead8 (CMOS_DATA_PORT) & B_CMOS_UART_RATE) >> 1];
}

extern "C" RETURN_STATUS
SerialPortInitialize (VOID)
{
  RETURN_STATUS Status;
  UINT64        Base;
  UINT8         LineControl;
  UINT8         FifoControl;
  BOOLEAN       FormatInPlace;
  UINT16        Divisor;
  UINT16        CurrentDivisor;

  Status = PlatformHookSerialPortInitialize ();
  if (RETURN_ERROR (Status)) {
    return Status;
  }

  Base = LocateUartBase ();
  if (Base == 0) {
    return RETURN_DEVICE_ERROR;
  }

  LineControl   = PcdGet8 (PcdUartLineControl) & B_UART_LCR_FORMAT;
  FifoControl   = PcdGet8 (PcdUartFifoControl) & B_UART_FCR_USED;
  FormatInPlace = (BOOLEAN) ((ReadUartRegister (Base, R_UART_LCR) & B_UART_LCR_FORMAT) == LineControl);

  //
  // The divisor latch is readable only while DLAB is set; the other LCR
  // bits keep their values across the toggle.
  //
  WriteUartRegister (Base, R_UART_LCR, (UINT8) (ReadUartRegister (Base, R_UART_LCR) | B_UART_LCR_DLAB));
  CurrentDivisor = (UINT16) (ReadUartRegister (Base, R_UART_DLM) << 8);
  CurrentDivisor = (UINT16) (CurrentDivisor | ReadUartRegister (Base, R_UART_DLL));
  WriteUartRegister (Base, R_UART_LCR, (UINT8) (ReadUartRegister (Base, R_UART_LCR) & ~B_UART_LCR_DLAB));

  Divisor = SelectedDivisor ();
  if (FormatInPlace && (CurrentDivisor == Divisor)) {
    return RETURN_SUCCESS;
  }

  //
  // Reprogramming cuts off whatever is still being sent: let it finish.
  //
  if (!WaitForLineStatus (Base, B_UART_LSR_TX_IDLE)) {
    return RETURN_DEVICE_ERROR;
  }

  WriteUartRegister (Base, R_UART_LCR, B_UART_LCR_DLAB);
  WriteUartRegister (Base, R_UART_DLM, (UINT8) (Divisor >> 8));
  WriteUartRegister (Base, R_UART_DLL, (UINT8) (Divisor & 0xFF));
  if ((FifoControl & B_UART_FCR_FIFO64) != 0) {
    //
    // A 16750 takes the 64-byte FIFO bit only while DLAB is set; a 16550
    // ignores it, and the FCR writes below set its FIFOs as usual.
    //
    WriteUartRegister (Base, R_UART_FCR, FifoControl);
  }

  WriteUartRegister (Base, R_UART_LCR, LineControl);
  WriteUartRegister (Base, R_UART_FCR, 0);
  WriteUartRegister (Base, R_UART_FCR, FifoControl);
  WriteUartRegister (Base, R_UART_MCR, 0);
  return RETURN_SUCCESS;
}

extern "C" UINTN
SerialPortWrite (IN UINT8 *Buffer, IN UINTN NumberOfBytes)
{
  UINT64 Base;
  UINT64 BurstBase;
  UINTN  Burst;
  UINTN  Sent;
  UINTN  Index;

  if (Buffer == NULL) {
    return 0;
  }

  Base = LocateUartBase ();
  if (Base == 0) {
    return 0;
  }

  if (NumberOfBytes == 0) {
    //
    // A zero-length write drains the transmitter.
    //
    if (WaitForLineStatus (Base, B_UART_LSR_TX_IDLE)) {
      WaitForWritable (Base);
    }

    return 0;
  }

  //
  // Per burst: look up the base and check the FIFOs before waiting, so
  // the next burst follows the last stop bit of the previous one at once;
  // then fill the empty FIFO without polling the line status.
  //
  // The two bases are kept apart on purpose. The lookup before a burst asks
  // whether the path still leads to a UART with its FIFOs on, so IIR is
  // read where the path leads now; the waits and the bytes stay with the
  // UART the call started on, so that one message never continues on
  // another device whose programming this write never checked.
  //
  Burst = BurstSize ();
  for (Sent = 0; Sent < NumberOfBytes; Sent += Index) {
    BurstBase = LocateUartBase ();
    if (BurstBase == 0) {
      return 0;
    }

    //
    // FIFOs reported off: someone reset or reprogrammed the UART, and a
    // burst would overrun its holding register.
    //
    if ((ReadUartRegister (BurstBase, R_UART_IIR) & B_UART_IIR_FIFOS) == 0) {
      return 0;
    }

    if (!WaitForLineStatus (Base, B_UART_LSR_TEMT)) {
      return 0;
    }

    for (Index = 0; (Index < Burst) && (Sent + Index < NumberOfBytes); Index++) {
      if (!WaitForWritable (Base)) {
        return 0;
      }

      WriteUartRegister (Base, R_UART_THR, Buffer[Sent + Index]);
    }
  }

  return NumberOfBytes;
}
