/** @file
  Time measured by channel 2 of the 8254 interval timer, whose input clock
  runs at 1.193182 MHz on every PC whatever the processor's speed, so a
  wait lasts as long on a fast machine as on a slow one.

  Channel 2 and its gate and speaker bits in port 0x61 belong to the
  firmware, which may use them itself: a stopwatch takes them when it
  starts and gives them back as it found them when it stops. The count the
  channel held cannot be read back and is not restored; its mode is.

  A running stopwatch follows the channel's 16-bit count. The count wraps
  every 65536 ticks (54.9 ms): a stopwatch must be read at least that often,
  or the time in between is lost (the wait it bounds then lasts longer,
  never shorter). Starting a stopwatch restarts the count under any other
  one that is running.

  A channel that does not count (its gate held low by the chipset, or no
  8254 at all) would hold every wait for ever: once a stopwatch has read
  the same count PIT_STALLED_READINGS times in a row, far longer than one
  tick lasts at any bus speed, it reports that all time has passed.
**/
#ifndef TIMER_LIB_H_
#define TIMER_LIB_H_

#include <Uefi/UefiBaseType.h>

#define PIT_INPUT_FREQUENCY 1193182  // ticks per second

//
// Readings of an unmoving count before the timer counts as stopped. A
// reading is three port accesses; 256 of them take 15 us even at 20 ns an
// access, eighteen ticks.
//
#define PIT_STALLED_READINGS 256

typedef struct {
  UINT16 LastCount;        // the count at the last reading
  UINT16 StalledReadings;  // readings in a row that found LastCount again
  UINT8  FoundControl;     // channel 2's control word as found: access and mode
  UINT8  FoundPortB;       // port 0x61's gate and speaker bits as found
  UINT64 Ticks;            // ticks counted since the start
} PIT_STOPWATCH;

#ifdef __cplusplus
extern "C" {
#endif

VOID StopwatchStart (OUT PIT_STOPWATCH *Stopwatch);

// Ticks since StopwatchStart, at least the time that has passed minus one
// tick; MAX_UINT64 once the count has stopped moving.
UINT64 StopwatchTicks (IN OUT PIT_STOPWATCH *Stopwatch);

// Gives channel 2's mode and port 0x61's gate and speaker bits back as
// StopwatchStart found them.
VOID StopwatchStop (IN CONST PIT_STOPWATCH *Stopwatch);

// Ticks that last at least MicroSeconds.
UINT64 MicroSecondsToTicks (IN UINT64 MicroSeconds);

// Returns once at least MicroSeconds have passed, or the timer has stopped.
VOID MicroSecondDelay (IN UINTN MicroSeconds);

#ifdef __cplusplus
}
#endif

#endif
