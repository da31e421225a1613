/** @file
  Loads an image from the volume the application itself came from: the
  device path of that volume followed by a file-path node naming the file.
**/
#include <Protocol/DevicePath.h>
#include <Protocol/LoadedImage.h>
#include <TestSerial.h>

#include "TestApp.h"

// Turns a file name into a full device path and has the firmware load and start that file.
// LoadAndStartImage asks the application's own loaded image for its device handle, reads that
// handle's device path and passes it to FilePathOnVolume, which assembles the new path in one
// static buffer. Each call overwrites that buffer, so a returned path holds only until the next
// one is built.
#define TEST_DEVICE_PATH_BUFFER 512

namespace {

UINT8 mDevicePath[TEST_DEVICE_PATH_BUFFER];

UINT16
NodeLength (IN CONST EFI_DEVICE_PATH_PROTOCOL *Node)
{
  // The length is stored low byte first in two separate bytes: 0x2A, 0x00 gives 42.
  return (UINT16) (Node->Length[0] | (Node->Length[1] << 8));
}

//
// The volume's path without its end node, then the file, then the end.
// Returns NULL if it does not fit.
//
EFI_DEVICE_PATH_PROTOCOL *
FilePathOnVolume (IN CONST EFI_DEVICE_PATH_PROTOCOL *Volume, IN CONST CHAR8 *FileName)
{
  UINTN Used;
  UINTN NameLength;

  Used = 0;
  while (Volume->Type != END_DEVICE_PATH_TYPE) {
    UINT16 Length = NodeLength (Volume);
    // A length below the 4-byte header, zero above all, would keep the walk from advancing
    // properly; the second test keeps the copy inside the buffer.
    if ((Length < sizeof (EFI_DEVICE_PATH_PROTOCOL)) || (Used + Length > sizeof (mDevicePath))) {
      return nullptr;
    }

    for (UINTN Index = 0; Index < Length; Index++) {
      mDevicePath[Used + Index] = ((CONST UINT8 *) Volume)[Index];
    }

    Used += Length;
    Volume = (CONST EFI_DEVICE_PATH_PROTOCOL *) ((CONST UINT8 *) Volume + Length);
  }

  for (NameLength = 0; FileName[NameLength] != '\0'; NameLength++) {
  }

  // The name is stored as CHAR16 with its terminator: "\TimerTickHook.efi" has 18 characters, so
  // the node takes 4 + 19 * 2 = 42 bytes.
  UINTN FileNodeLength = sizeof (EFI_DEVICE_PATH_PROTOCOL) + (NameLength + 1) * sizeof (CHAR16);
  if (Used + FileNodeLength + sizeof (EFI_DEVICE_PATH_PROTOCOL) > sizeof (mDevicePath)) {
    return nullptr;
  }

  EFI_DEVICE_PATH_PROTOCOL *File = (EFI_DEVICE_PATH_PROTOCOL *) &mDevicePath[Used];
  File->Type                     = MEDIA_DEVICE_PATH;
  File->SubType                  = MEDIA_FILEPATH_DP;
  File->Length[0]                = (UINT8) FileNodeLength;
  File->Length[1]                = (UINT8) (FileNodeLength >> 8);
  UINT8 *Name                    = &mDevicePath[Used + sizeof (EFI_DEVICE_PATH_PROTOCOL)];
  // Running up to and including NameLength copies the terminator too. Writing single bytes needs
  // no CHAR16 alignment, which the preceding nodes may not leave.
  for (UINTN Index = 0; Index <= NameLength; Index++) {
    Name[2 * Index]     = (UINT8) FileName[Index];
    Name[2 * Index + 1] = 0;
  }

  Used += FileNodeLength;
  EFI_DEVICE_PATH_PROTOCOL *End = (EFI_DEVICE_PATH_PROTOCOL *) &mDevicePath[Used];
  End->Type                     = END_DEVICE_PATH_TYPE;
  End->SubType                  = END_ENTIRE_DEVICE_PATH_SUBTYPE;
  End->Length[0]                = sizeof (EFI_DEVICE_PATH_PROTOCOL);
  End->Length[1]                = 0;
  return (EFI_DEVICE_PATH_PROTOCOL *) mDevicePath;
}

}  // namespace

extern "C" EFI_STATUS
LoadAndStartImage (IN CONST CHAR8 *FileName)
{
  EFI_LOADED_IMAGE_PROTOCOL *LoadedImage;
  EFI_DEVICE_PATH_PROTOCOL  *Volume;
  EFI_DEVICE_PATH_PROTOCOL  *Path;
  EFI_HANDLE                 Child;
  EFI_STATUS                 Status;

  Status = gTestBootServices->HandleProtocol (gTestImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **) &LoadedImage);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  Status =
      gTestBootServices->HandleProtocol (LoadedImage->DeviceHandle, &gEfiDevicePathProtocolGuid, (VOID **) &Volume);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  Path = FilePathOnVolume (Volume, FileName);
  if (Path == nullptr) {
    return EFI_BUFFER_TOO_SMALL;
  }

  Child  = nullptr;
  // With no source buffer given, the firmware reads the file through the path.
  Status = gTestBootServices->LoadImage (FALSE, gTestImageHandle, Path, nullptr, 0, &Child);
  TestPrint ("lihtest: LoadImage (%a) status 0x%lx\n", FileName, Status);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  // A started image's own failure comes back here, so callers cannot tell it from a failed load by
  // the status alone.
  Status = gTestBootServices->StartImage (Child, nullptr, nullptr);
  TestPrint ("lihtest: StartImage (%a) status 0x%lx\n", FileName, Status);
  return Status;
}
