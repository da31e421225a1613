/** @file
  The patchable setting record of a firmware image. The image keeps each
  patchable setting in one of these, in a section of its own, so that a
  patch tool finds and changes it in the finished file without a map: the
  signature and name tell it that it found the right bytes, Size is the
  width of Value in bytes. The patch tool reads the record through this
  declaration.
**/
#ifndef PCD_PATCHABLE_H_
#define PCD_PATCHABLE_H_

#include <Uefi/UefiBaseType.h>

#define LIH_PCD_SECTION_NAME        ".lihpcd"
#define LIH_PCD_PATCHABLE_SIGNATURE 0x313044435048494CULL  // the bytes "LIHPCD01"
#define LIH_PCD_NAME_LENGTH         32

typedef struct {
  UINT64 Signature;
  CHAR8  Name[LIH_PCD_NAME_LENGTH];
  UINT32 Size;
  UINT32 Value;
} PCD_PATCHABLE_UINT32;

#endif
