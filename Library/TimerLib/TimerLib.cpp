/** @file
  Stopwatch and delay on channel 2 of the 8254 interval timer. Channel 0
  carries the firmware's tick and channel 1 is the refresh timer; channel 2
  is the one software may take, gated by bit 0 of port 0x61 and otherwise
  wired only to the speaker, whose data bit stays clear while it is taken.
  Firmware may have left channel 2 in a mode of its own and the gate or
  the speaker on: both are read when a stopwatch starts and put back when
  it stops.
**/
#include <Library/IoLib.h>
#include <Library/TimerLib.h>

// clang-format off
#define PIT_CHANNEL2_PORT            0x42
#define PIT_CONTROL_PORT             0x43
#define   PIT_CONTROL_CHANNEL2       0x80         // bits 7-6 = 2
#define   PIT_CONTROL_LATCH          0x00         // bits 5-4 = 0: latch the count
#define   PIT_CONTROL_LSB_MSB        0x30         // bits 5-4 = 3: count written low byte first
#define   PIT_CONTROL_MODE2          0x04         // bits 3-1 = 2: rate generator, reloads at 1
#define   PIT_READ_BACK_CH2_STATUS   0xE8         // read-back, status only (bit 5 set), channel 2
#define   PIT_STATUS_PROGRAMMING     0x3F         // access, mode and BCD, as a control word has them

#define SYSTEM_CONTROL_PORT_B        0x61
#define   B_PORT_B_TIMER2_GATE       0x01
#define   B_PORT_B_SPEAKER_DATA      0x02
#define   B_PORT_B_TIMER2_BITS       0x03         // the firmware's: gate and speaker data
#define   B_PORT_B_NMI_ENABLES       0x0C         // kept as found; bits 7-4 are read-only
// clang-format on

static UINT16
ReadCount (VOID)
{
  UINT16 Low;

  //
  // The latch holds the count still while its two bytes are read.
  //
  IoWrite8 (PIT_CONTROL_PORT, PIT_CONTROL_CHANNEL2 | PIT_CONTROL_LATCH);
  Low = IoRead8 (PIT_CHANNEL2_PORT);
  return (UINT16) (Low | (IoRead8 (PIT_CHANNEL2_PORT) << 8));
}

extern "C" VOID
StopwatchStart (OUT PIT_STOPWATCH *Stopwatch)
{
  UINT8 PortB;

  //
  // The status read-back gives channel 2's access and mode bits in the
  // places a control word has them; the count is not latched.
  //
  IoWrite8 (PIT_CONTROL_PORT, PIT_READ_BACK_CH2_STATUS);
  Stopwatch->FoundControl = (UINT8) (PIT_CONTROL_CHANNEL2 | (IoRead8 (PIT_CHANNEL2_PORT) & PIT_STATUS_PROGRAMMING));
  PortB                   = IoRead8 (SYSTEM_CONTROL_PORT_B);
  Stopwatch->FoundPortB   = (UINT8) (PortB & B_PORT_B_TIMER2_BITS);

  //
  // Mode 2 with a count of 0 (65536) counts down through the whole 16-bit
  // range and starts over, without end, while the gate is high.
  //
  IoWrite8 (PIT_CONTROL_PORT, PIT_CONTROL_CHANNEL2 | PIT_CONTROL_LSB_MSB | PIT_CONTROL_MODE2);
  IoWrite8 (PIT_CHANNEL2_PORT, 0);
  IoWrite8 (PIT_CHANNEL2_PORT, 0);
  IoWrite8 (SYSTEM_CONTROL_PORT_B, (UINT8) ((PortB & B_PORT_B_NMI_ENABLES) | B_PORT_B_TIMER2_GATE));

  Stopwatch->LastCount       = ReadCount ();
  Stopwatch->StalledReadings = 0;
  Stopwatch->Ticks           = 0;
}

extern "C" UINT64
StopwatchTicks (IN OUT PIT_STOPWATCH *Stopwatch)
{
  UINT16 Count;

  if (Stopwatch->Ticks == MAX_UINT64) {
    return MAX_UINT64;
  }

  //
  // The count runs down, one per tick, modulo 65536.
  //
  Count = ReadCount ();
  if (Count == Stopwatch->LastCount) {
    Stopwatch->StalledReadings++;
    if (Stopwatch->StalledReadings >= PIT_STALLED_READINGS) {
      Stopwatch->Ticks = MAX_UINT64;
    }

    return Stopwatch->Ticks;
  }

  Stopwatch->StalledReadings = 0;
  Stopwatch->Ticks += (UINT16) (Stopwatch->LastCount - Count);
  Stopwatch->LastCount = Count;
  return Stopwatch->Ticks;
}

extern "C" VOID
StopwatchStop (IN CONST PIT_STOPWATCH *Stopwatch)
{
  UINT8 PortB;

  //
  // A control word leaves the channel waiting for a count in its mode, as
  // firmware that programs it next expects to find it.
  //
  IoWrite8 (PIT_CONTROL_PORT, Stopwatch->FoundControl);
  PortB = IoRead8 (SYSTEM_CONTROL_PORT_B);
  IoWrite8 (SYSTEM_CONTROL_PORT_B, (UINT8) ((PortB & B_PORT_B_NMI_ENABLES) | Stopwatch->FoundPortB));
}

extern "C" UINT64
MicroSecondsToTicks (IN UINT64 MicroSeconds)
{
  //
  // Rounded up, plus one: the first reading may come just before a tick.
  //
  return (MicroSeconds * PIT_INPUT_FREQUENCY + 999999) / 1000000 + 1;
}

extern "C" VOID
MicroSecondDelay (IN UINTN MicroSeconds)
{
  PIT_STOPWATCH Stopwatch;
  UINT64        Ticks;

  Ticks = MicroSecondsToTicks (MicroSeconds);
  StopwatchStart (&Stopwatch);
  while (StopwatchTicks (&Stopwatch) < Ticks) {
  }

  StopwatchStop (&Stopwatch);
}
