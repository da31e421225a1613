/** @file
  Reads named files of QEMU's firmware configuration device through its
  I/O ports: a 16-bit selector at 0x510 and a byte-wide data port at 0x511
  that steps through the selected item. Item 0x19 is the file directory:
  a big-endian 32-bit count, then per file a big-endian 32-bit size, a
  big-endian 16-bit selector, 2 reserved bytes and a 56-byte name.
**/
#include <Platform/Platform.h>

#include "TestApp.h"

#define FW_CFG_PORT_SELECTOR 0x510
#define FW_CFG_PORT_DATA     0x511
#define FW_CFG_FILE_DIR      0x19
#define FW_CFG_NAME_LENGTH   56

namespace {

UINT32
ReadBigEndian (IN UINTN Bytes)
{
  UINT32 Value;

  Value = 0;
  while (Bytes-- > 0) {
    Value = (Value << 8) | PlatformIoRead8 (FW_CFG_PORT_DATA);
  }

  return Value;
}

}  // namespace

extern "C" BOOLEAN
FwCfgFindFile (IN CONST CHAR8 *Name, OUT UINT16 *Selector, OUT UINT32 *Size)
{
  UINT32 Count;
  CHAR8  FileName[FW_CFG_NAME_LENGTH];

  PlatformIoWrite16 (FW_CFG_PORT_SELECTOR, FW_CFG_FILE_DIR);
  Count = ReadBigEndian (4);
  for (UINT32 Index = 0; Index < Count; Index++) {
    *Size     = ReadBigEndian (4);
    *Selector = (UINT16) ReadBigEndian (2);
    ReadBigEndian (2);
    for (UINTN Byte = 0; Byte < FW_CFG_NAME_LENGTH; Byte++) {
      FileName[Byte] = (CHAR8) PlatformIoRead8 (FW_CFG_PORT_DATA);
    }

    FileName[FW_CFG_NAME_LENGTH - 1] = '\0';
    if (TestSameText (FileName, Name)) {
      return TRUE;
    }
  }

  return FALSE;
}

extern "C" VOID
FwCfgReadItem (IN UINT16 Selector, OUT UINT8 *Buffer, IN UINTN Length)
{
  PlatformIoWrite16 (FW_CFG_PORT_SELECTOR, Selector);
  for (UINTN Byte = 0; Byte < Length; Byte++) {
    Buffer[Byte] = PlatformIoRead8 (FW_CFG_PORT_DATA);
  }
}

extern "C" BOOLEAN
FwCfgReadFile (IN CONST CHAR8 *Name, OUT CHAR8 *Buffer, IN UINTN BufferSize)
{
  UINT16 Selector;
  UINT32 Size;

  if (!FwCfgFindFile (Name, &Selector, &Size)) {
    return FALSE;
  }

  UINTN Length = (Size < BufferSize - 1) ? Size : BufferSize - 1;
  FwCfgReadItem (Selector, (UINT8 *) Buffer, Length);
  // A string given on QEMU's command line is not terminated.
  Buffer[Length] = '\0';
  return TRUE;
}
