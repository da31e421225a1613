/** @file
  memset, memcpy and memmove for images without a C runtime. Clang emits
  calls to them for structure copies and zeroing even in freestanding code,
  so they must exist; written with string instructions, they cannot be
  turned back into calls to themselves by the optimiser.
**/
#include <Uefi/UefiBaseType.h>

extern "C" VOID *
memset (VOID *Buffer, int Value, UINTN Length)
{
  VOID *Destination;

  Destination = Buffer;
  __asm__ __volatile__("rep stosb" : "+D"(Destination), "+c"(Length) : "a"(Value) : "memory");
  return Buffer;
}

extern "C" VOID *
memcpy (VOID *Destination, CONST VOID *Source, UINTN Length)
{
  VOID *To;

  To = Destination;
  __asm__ __volatile__("rep movsb" : "+D"(To), "+S"(Source), "+c"(Length) : : "memory");
  return Destination;
}

extern "C" VOID *
memmove (VOID *Destination, CONST VOID *Source, UINTN Length)
{
  UINT8       *To;
  CONST UINT8 *From;

  To   = (UINT8 *) Destination;
  From = (CONST UINT8 *) Source;
  if ((To <= From) || (To >= From + Length)) {
    return memcpy (Destination, Source, Length);
  }

  //
  // Overlap with the destination above the source: copy downward, with the
  // direction flag set only for the copy (the calling convention requires
  // it clear).
  //
  To += Length - 1;
  From += Length - 1;
  __asm__ __volatile__("std\n\trep movsb\n\tcld" : "+D"(To), "+S"(From), "+c"(Length) : : "memory");
  return Destination;
}
