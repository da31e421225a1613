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
// Takes a reference and opens page 0. Returns TRUE when the caller may use
// page 0 and must pair the call with DisablePageZeroAccess: it holds a
// reference now, or a large page maps address 0 and no count is kept.
// Returns FALSE after the breakpoint of a full count: nothing was taken,
// page 0 may close under the caller, and a drop would take away another
// holder's reference.
//
BOOLEAN EnablePageZeroAccess (VOID);
VOID    DisablePageZeroAccess (VOID);

#ifdef __cplusplus
}
#endif

#endif
