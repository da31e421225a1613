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
#include <IndustryStandard/Cmos.h>
#include <Library/SerialPortLib.h>
#include <Library/TimerLib.h>

#include "SerialPortInternal.h"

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

//
// How long the drain of Bytes may last at a divisor before the UART counts
// as stuck, in timer ticks.
//
static UINT64
DrainLimitTicks (IN UINT64 Bytes, IN UINT32 Divisor)
{
  return Bytes * UART_LONGEST_FRAME_BITS * UART_WAIT_MARGIN * PIT_INPUT_FREQUENCY * Divisor / UART_DIVISOR_BASE_RATE;
}

//
// The drain of a full burst at the slowest rate the CMOS byte selects: the
// bound of every wait on a UART this library programmed.
//
static UINT64
BurstLimitTicks (VOID)
{
  return DrainLimitTicks (BurstSize (), UART_DIVISOR_BASE_RATE / UART_SLOWEST_RATE);
}

typedef struct {
  UINTN         Polls;
  UINT64        LimitTicks;
  PIT_STOPWATCH Stopwatch;
} UART_WAIT;

static VOID
WaitBegins (OUT UART_WAIT *Wait, IN UINT64 LimitTicks)
{
  Wait->Polls      = 0;
  Wait->LimitTicks = LimitTicks;
}

//
// Called after each poll that did not see what the wait awaits; FALSE once
// the wait has lasted its limit. The stopwatch starts only with the first
// reading, so that short waits never touch the timer: the limit then
// counts from a few hundred polls in, which only lengthens it.
//
static BOOLEAN
WaitGoesOn (IN OUT UART_WAIT *Wait)
{
  Wait->Polls++;
  if ((Wait->Polls % UART_POLLS_PER_TIMER_READING) != 0) {
    return TRUE;
  }

  if (Wait->Polls == UART_POLLS_PER_TIMER_READING) {
    StopwatchStart (&Wait->Stopwatch);
    return TRUE;
  }

  return (BOOLEAN) (StopwatchTicks (&Wait->Stopwatch) < Wait->LimitTicks);
}

//
// Gives the timer back to the firmware if the wait took it.
//
static BOOLEAN
WaitEnds (IN CONST UART_WAIT *Wait, IN BOOLEAN Seen)
{
  if (Wait->Polls >= UART_POLLS_PER_TIMER_READING) {
    StopwatchStop (&Wait->Stopwatch);
  }

  return Seen;
}

//
// Polls LSR until Bits are all set or the wait has lasted its limit; the
// caller gives the timer back with WaitEnds.
//
static BOOLEAN
PollLineStatus (IN OUT UART_WAIT *Wait, IN UINT64 Base, IN UINT8 Bits)
{
  do {
    if ((ReadUartRegister (Base, R_UART_LSR) & Bits) == Bits) {
      return TRUE;
    }
  } while (WaitGoesOn (Wait));

  return FALSE;
}

static BOOLEAN
WaitForLineStatus (IN UINT64 Base, IN UINT8 Bits, IN UINT64 LimitTicks)
{
  UART_WAIT Wait;

  WaitBegins (&Wait, LimitTicks);
  return WaitEnds (&Wait, PollLineStatus (&Wait, Base, Bits));
}

static BOOLEAN
WaitForWritable (IN UINT64 Base)
{
  UART_WAIT Wait;

  WaitBegins (&Wait, BurstLimitTicks ());
  do {
    if (UartWritable (Base)) {
      return WaitEnds (&Wait, TRUE);
    }
  } while (WaitGoesOn (&Wait));

  return WaitEnds (&Wait, FALSE);
}

extern "C" UINT16
SelectedDivisor (VOID)
{
  IoWrite8 (CMOS_INDEX_PORT, CMOS_UART_RATE_SELECT);
  return mDivisorOfRate[(IoRead8 (CMOS_DATA_PORT) & B_CMOS_UART_RATE) >> 1];
}

extern "C" VOID
ProgramUartLine (IN UINT64 Base, IN UINT16 Divisor)
{
  UINT8 FifoControl;

  FifoControl = PcdGet8 (PcdUartFifoControl) & B_UART_FCR_USED;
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

  WriteUartRegister (Base, R_UART_LCR, (UINT8) (PcdGet8 (PcdUartLineControl) & B_UART_LCR_FORMAT));
  WriteUartRegister (Base, R_UART_FCR, 0);
  WriteUartRegister (Base, R_UART_FCR, FifoControl);
  WriteUartRegister (Base, R_UART_MCR, 0);
}

//
// The drain of what the UART may hold as it was found: its FIFO, as deep as
// it is set now, and the shift register, at the divisor it holds. An earlier
// stage may have left it slower than any rate the CMOS byte selects, and a
// 16750 with 64 bytes queued. A divisor of 0 is a UART nobody has
// programmed, which sends nothing at any rate.
//
static UINT64
HeldDrainLimitTicks (IN UINT64 Base, IN UINT16 HeldDivisor)
{
  UINT8  Iir;
  UINT64 Bytes;
  UINT64 Limit;

  if (HeldDivisor == 0) {
    return BurstLimitTicks ();
  }

  Iir = ReadUartRegister (Base, R_UART_IIR);
  if ((Iir & B_UART_IIR_FIFOS) == 0) {
    Bytes = 1;
  } else if ((Iir & B_UART_IIR_FIFO64) != 0) {
    Bytes = UART_FIFO64_DEPTH;
  } else {
    Bytes = UART_FIFO_DEPTH;
  }

  Limit = DrainLimitTicks (Bytes + 1, HeldDivisor);
  return (Limit > BurstLimitTicks ()) ? Limit : BurstLimitTicks ();
}

extern "C" RETURN_STATUS
SerialPortInitialize (VOID)
{
  RETURN_STATUS Status;
  UINT64        Base;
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

  FormatInPlace = (BOOLEAN
  ) ((ReadUartRegister (Base, R_UART_LCR) & B_UART_LCR_FORMAT) == (PcdGet8 (PcdUartLineControl) & B_UART_LCR_FORMAT));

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
  // Reprogramming cuts off whatever is still being sent: let it finish, at
  // the rate it is being sent at.
  //
  if (!WaitForLineStatus (Base, B_UART_LSR_TX_IDLE, HeldDrainLimitTicks (Base, CurrentDivisor))) {
    return RETURN_DEVICE_ERROR;
  }

  ProgramUartLine (Base, Divisor);
  return RETURN_SUCCESS;
}

extern "C" UINTN
SerialPortWrite (IN UINT8 *Buffer, IN UINTN NumberOfBytes)
{
  UINT64    Base;
  UINT64    BurstBase;
  UINTN     Burst;
  UINTN     Limit;
  UINT8     Iir;
  UINTN     Sent;
  UINTN     Index;
  UART_WAIT Wait;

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
    if (WaitForLineStatus (Base, B_UART_LSR_TX_IDLE, BurstLimitTicks ())) {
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
    Iir = ReadUartRegister (BurstBase, R_UART_IIR);
    if ((Iir & B_UART_IIR_FIFOS) == 0) {
      return 0;
    }

    //
    // A UART that initialisation found programmed keeps the FIFO it was
    // left with: a 16750 whose 64-byte FIFO nobody turned on holds 16.
    //
    Limit = Burst;
    if (((Iir & B_UART_IIR_FIFO64) == 0) && (Limit > UART_FIFO_DEPTH)) {
      Limit = UART_FIFO_DEPTH;
    }

    WaitBegins (&Wait, BurstLimitTicks ());
    if (!PollLineStatus (&Wait, Base, B_UART_LSR_TEMT)) {
      WaitEnds (&Wait, FALSE);
      return 0;
    }

    for (Index = 0; (Index < Limit) && (Sent + Index < NumberOfBytes); Index++) {
      if (!WaitForWritable (Base)) {
        WaitEnds (&Wait, FALSE);
        return 0;
      }

      WriteUartRegister (Base, R_UART_THR, Buffer[Sent + Index]);
    }

    //
    // The timer goes back to the firmware while the burst drains, where the
    // accesses cost the line nothing.
    //
    WaitEnds (&Wait, TRUE);
  }

  return NumberOfBytes;
}
