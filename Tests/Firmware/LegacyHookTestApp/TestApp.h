/** @file
  Pieces of the firmware test application.
**/
#ifndef TEST_APP_H_
#define TEST_APP_H_

#include <Uefi.h>

#ifdef __cplusplus
extern "C" {
#endif

extern EFI_HANDLE         gTestImageHandle;
extern EFI_BOOT_SERVICES *gTestBootServices;
extern UINT32             gTestFailures;

//
// Reports one check on COM2 and counts the failures.
//
BOOLEAN TestCheck (IN BOOLEAN Passed, IN CONST CHAR8 *What, IN UINT64 Value);
#define TEST_CHECK(Condition, Value) TestCheck ((Condition) ? TRUE : FALSE, #Condition, (UINT64) (Value))

//
// Whether two NUL-terminated strings are equal.
//
BOOLEAN TestSameText (IN CONST CHAR8 *Left, IN CONST CHAR8 *Right);

//
// QEMU's firmware configuration device (fw_cfg): copies the named file
// (as given with -fw_cfg name=...,string=...) into Buffer, NUL-terminated.
// Returns FALSE when there is no such file.
//
BOOLEAN FwCfgReadFile (IN CONST CHAR8 *Name, OUT CHAR8 *Buffer, IN UINTN BufferSize);
// The selector and size of the named file; FALSE when there is none.
BOOLEAN FwCfgFindFile (IN CONST CHAR8 *Name, OUT UINT16 *Selector, OUT UINT32 *Size);
// Reads the first Length bytes of the item Selector.
VOID FwCfgReadItem (IN UINT16 Selector, OUT UINT8 *Buffer, IN UINTN Length);

//
// Loads a file of the volume the application was booted from and starts it;
// returns the image's status (or the load error).
//
EFI_STATUS LoadAndStartImage (IN CONST CHAR8 *FileName);

//
// Page 0: the test's view of the page-zero entry.
//
typedef struct {
  BOOLEAN Split1G;         // a 1 GiB page mapped address 0 and was split
  BOOLEAN Split2M;         // a 2 MiB page mapped address 0 and was split
  UINT64  Level1Table;     // physical address of the table holding the page-zero entry
  BOOLEAN Level1ReadOnly;  // that table's own mapping was made read-only
} PAGE_ZERO_LAYOUT;

// Splits the mapping of address 0 down to 4 KiB pages and closes page 0.
BOOLEAN PreparePageZero (IN BOOLEAN MakeLevel1ReadOnly, OUT PAGE_ZERO_LAYOUT *Layout);
UINT64  ReadPageZeroEntry (VOID);
// Takes and drops references by the shared counting protocol.
VOID TestTakePageZero (VOID);
VOID TestDropPageZero (VOID);
// Clears the accessed bit of the page-zero entry, which the processor set.
VOID TestClearPageZeroAccessed (VOID);

#ifdef __cplusplus
}
#endif

#endif
