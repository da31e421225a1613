/** @file
  The test's view of the real-mode vector table at physical address 0: far
  pointers of 4 bytes each (offset word, then segment word), read and
  written under a page-zero reference of the test's own.
**/
#include <Platform/Platform.h>
#include <TestSerial.h>

#include "TestCases.h"

//
// Real mode reaches the terminal handler as a segment below 1 MiB.
//
#define TERMINAL_MAX_ADDRESS 0x9FFFF

namespace {

UINT16 mTerminalSegment;

}  // namespace

REAL_MODE_FAR_POINTER
FarPointerAt (IN CONST VOID *Address)
{
  CONST volatile UINT8 *Bytes = (CONST volatile UINT8 *) Address;
  REAL_MODE_FAR_POINTER Pointer;

  Pointer.Offset  = (UINT16) (Bytes[0] | (Bytes[1] << 8));
  Pointer.Segment = (UINT16) (Bytes[2] | (Bytes[3] << 8));
  return Pointer;
}

UINT32
AsNumber (IN REAL_MODE_FAR_POINTER Pointer)
{
  return ((UINT32) Pointer.Segment << 16) | Pointer.Offset;
}

//
// The vector that points at a copy placed at Block: segment Block / 16, offset 4.
//
UINT32
VectorOfCopy (IN UINT64 Block)
{
  return (UINT32) (((Block / 16) & 0xFFFF) << 16) | 4;
}

//
// Reads the vector table under a reference of the test's own.
//
VOID
ReadVectors (OUT REAL_MODE_FAR_POINTER *Vectors)
{
  TestTakePageZero ();
  for (UINTN Index = 0; Index < VECTOR_COUNT; Index++) {
    Vectors[Index].Offset  = PlatformPhysicalRead16 (Index * 4);
    Vectors[Index].Segment = PlatformPhysicalRead16 (Index * 4 + 2);
  }

  TestDropPageZero ();
}

//
// The terminal handler, copied into a page below 640 KiB where real mode
// reaches it: entry n at offset 4 * n.
//
BOOLEAN
PlaceTerminalHandler (VOID)
{
  EFI_PHYSICAL_ADDRESS Page = TERMINAL_MAX_ADDRESS;

  if (EFI_ERROR (gTestBootServices->AllocatePages (AllocateMaxAddress, EfiBootServicesCode, 1, &Page))) {
    return FALSE;
  }

  for (UINT32 Index = 0; Index < gTerminalHandlerSize; Index++) {
    ((volatile UINT8 *) (UINTN) Page)[Index] = gTerminalHandler[Index];
  }

  mTerminalSegment = (UINT16) (Page >> 4);
  TestPrint ("lihtest: terminal handler at %04x:0000\n", mTerminalSegment);
  return TRUE;
}

//
// OVMF carries no legacy BIOS and leaves the vector table zeroed, where a
// link of 0 cannot tell a vector read and stored from one never looked at,
// and where an INT would run whatever lies at 0000:0000. Before any record
// is installed each low vector gets a far pointer of its own into the
// terminal handler, so that every chain ends there and the vectors stay
// distinct.
//
BOOLEAN
SeedVectors (VOID)
{
  if (!PlaceTerminalHandler ()) {
    return FALSE;
  }

  TestTakePageZero ();
  for (UINTN Index = 0; Index < VECTOR_COUNT; Index++) {
    PlatformPhysicalWrite16 (Index * 4, (UINT16) (Index * 4));
    PlatformPhysicalWrite16 (Index * 4 + 2, mTerminalSegment);
  }

  TestDropPageZero ();
  return TRUE;
}

//
// The vector that SeedVectors gave to Number.
//
UINT32
OriginalVector (IN UINTN Number)
{
  return ((UINT32) mTerminalSegment << 16) | (UINT32) (Number * 4);
}

UINT32
Vector (IN UINTN Number)
{
  REAL_MODE_FAR_POINTER Vectors[VECTOR_COUNT];

  ReadVectors (Vectors);
  return AsNumber (Vectors[Number]);
}

BOOLEAN
SameVectors (IN CONST REAL_MODE_FAR_POINTER *Left, IN CONST REAL_MODE_FAR_POINTER *Right)
{
  for (UINTN Index = 0; Index < VECTOR_COUNT; Index++) {
    if (AsNumber (Left[Index]) != AsNumber (Right[Index])) {
      return FALSE;
    }
  }

  return TRUE;
}
