/** @file
  Stopwatch and delay on channel 2 of the 8254 interval timer. Channel 0
  carries the firmware's tick and channel 1 is the refresh timer; channel 2
  is the one software may take, gated by bit 0 of port 0x61 and otherwise
  wired only to the speaker, whose data bit stays clear.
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

#define SYSTEM_CONTROL_PORT_B        0x61
#define   B_PORT_B_TIMER2_GATE       0x01
#define   B_PORT_B_SPEAKER_DATA      0x02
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
  // Mode 2 with a count of 0 (65536) counts down through the whole 16-bit
  // range and starts over, without end, while the gate is high.
  //
  IoWrite8 (PIT_CONTROL_PORT, PIT_CONTROL_CHANNEL2 | PIT_CONTROL_LSB_MSB | PIT_CONTROL_MODE2);
  IoWrite8 (PIT_CHANNEL2_PORT, 0);
  IoWrite8 (PIT_CHANNEL2_PORT, 0);
  PortB = IoRead8 (SYSTEM_CONTROL_PORT_B);
  IoWrite8 (SYSTEM_CONTROL_PORT_B, (UINT8) ((PortB & B_PORT_B_NMI_ENABLES) | B_PORT_B_TIMER2_GATE));

  Stopwatch->LastCount = ReadCount ();
  Stopwatch->Ticks     = 0;
}

extern "C" UINT64
StopwatchTicks (IN OUT PIT_STOPWATCH *Stopwatch)
{
  UINT16 Count;

  //
  // The count runs down, one per tick, modulo 65536.
  //
  Count = ReadCount ();
  Stopwatch->Ticks += (UINT16) (Stopwatch->LastCount - Count);
  Stopwatch->LastCount = Count;
  return Stopwatch->Ticks;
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
}
