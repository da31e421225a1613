/** @file
  Time measured by channel 2 of the 8254 interval timer, whose input clock
  runs at 1.193182 MHz on every PC whatever the processor's speed, so a
  wait lasts as long on a fast machine as on a slow one.

  A stopwatch reprograms channel 2 when it starts and follows its 16-bit
  count from then on. The count wraps every 65536 ticks (54.9 ms): a
  stopwatch must be read at least that often, or the time in between is
  lost (the wait it bounds then lasts longer, never shorter). Starting a
  stopwatch restarts the count under any other one that is running.
**/
#ifndef TIMER_LIB_H_
#define TIMER_LIB_H_

#include <Uefi/UefiBaseType.h>

#define PIT_INPUT_FREQUENCY 1193182  // ticks per second

typedef struct {
  UINT16 LastCount;  // the count at the last reading
  UINT64 Ticks;      // ticks counted since the start
} PIT_STOPWATCH;

#ifdef __cplusplus
extern "C" {
#endif

VOID StopwatchStart (OUT PIT_STOPWATCH *Stopwatch);

// Ticks since StopwatchStart, at least the time that has passed minus one tick.
UINT64 StopwatchTicks (IN OUT PIT_STOPWATCH *Stopwatch);

// Ticks that last at least MicroSeconds.
UINT64 MicroSecondsToTicks (IN UINT64 MicroSeconds);

// Returns once at least MicroSeconds have passed.
VOID MicroSecondDelay (IN UINTN MicroSeconds);

#ifdef __cplusplus
}
#endif

#endif
