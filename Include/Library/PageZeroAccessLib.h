/** @file
  Opens and closes physical page 0 under a reference count kept in bits
  52-62 of the page-table entry that maps it, shared by every user of the
  same page tables. Takes and drops pair like brackets and may nest.
**/
#ifndef PAGE_ZERO_ACCESS_LIB_H_
#define PAGE_ZERO_ACCESS_LIB_H_

#include <Uefi/UefiBaseType.h>

#ifdef __cplusplus
extern "C" {
#endif

VOID EnablePageZeroAccess (VOID);
VOID DisablePageZeroAccess (VOID);

#ifdef __cplusplus
}
#endif

#endif
