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

//
// Takes a reference and opens page 0, without telling the caller whether
// it could.
//
VOID EnablePageZeroAccess (VOID);

//
// The same take, with its result. TRUE when the caller may use page 0 and
// must pair the call with DisablePageZeroAccess: it holds a reference now,
// or a large page maps address 0 and no count is kept. FALSE when nothing
// was taken and page 0 must not be touched: the count is full (after the
// breakpoint; a drop would take away another holder's reference), or an
// upper paging entry on the way to address 0 is not present.
//
BOOLEAN TryEnablePageZeroAccess (VOID);

VOID DisablePageZeroAccess (VOID);

#ifdef __cplusplus
}
#endif

#endif
