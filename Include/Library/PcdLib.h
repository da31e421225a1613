/** @file
  Access to build-time settings. The storage behind PCD_GET comes from the
  backend's PcdStorage.h, found on the include path of the build: constants
  in firmware, a settable copy on the host.
**/
#ifndef PCD_LIB_H_
#define PCD_LIB_H_

#include <Pcd/PcdList.h>
#include <PcdStorage.h>

#define PcdGet8(Name)    ((UINT8) PCD_GET (Name))
#define PcdGet16(Name)   ((UINT16) PCD_GET (Name))
#define PcdGet32(Name)   ((UINT32) PCD_GET (Name))
#define PcdGet64(Name)   ((UINT64) PCD_GET (Name))
#define PcdGetBool(Name) ((BOOLEAN) PCD_GET (Name))
#define PcdGetPtr(Name)  (PCD_GET (Name))

#endif
