/** @file
  The call log of the Legacy BIOS provider (Csm/LegacyBiosProvider), published next to its
  Legacy BIOS protocol so that the test application can check every call
  the driver made.
**/
#ifndef PROVIDER_LOG_H_
#define PROVIDER_LOG_H_

#include <Uefi.h>

#define LIH_TEST_PROVIDER_LOG_GUID                   \
  {                                                  \
    0x3C0F6B52, 0x1D7A, 0x4E0B,                      \
    {                                                \
      0x9B, 0x61, 0x52, 0x8A, 0x0E, 0xC4, 0x37, 0xD9 \
    }                                                \
  }

#define PROVIDER_CALL_GET_LEGACY_REGION  1
#define PROVIDER_CALL_COPY_LEGACY_REGION 2
#define PROVIDER_CALL_UNSUPPORTED        3

#define PROVIDER_LOG_CAPACITY 64

typedef struct {
  UINT32     Call;
  UINT64     Size;
  UINT64     Region;     // GetLegacyRegion
  UINT64     Alignment;  // GetLegacyRegion
  UINT64     Address;    // block handed out, or copy destination
  UINT64     Source;     // CopyLegacyRegion
  EFI_STATUS Status;
} PROVIDER_CALL;

typedef struct {
  UINT32        Count;  // calls made; entries beyond the capacity are counted, not kept
  PROVIDER_CALL Calls[PROVIDER_LOG_CAPACITY];
  UINT64        PoolBase;  // the legacy region blocks are handed out from
  UINT64        PoolEnd;   // and where it ends (the BIOS's segment)
} LIH_TEST_PROVIDER_LOG_PROTOCOL;

UEFI_EXTERN_C EFI_GUID gLihTestProviderLogGuid;

#endif
