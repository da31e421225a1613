/** @file
  The checks and globals every firmware test piece shares: the image and
  boot services it runs with, and each check reported on COM2 with the
  failures counted.
**/
#include <TestSerial.h>

#include "TestApp.h"

EFI_HANDLE         gTestImageHandle;
EFI_BOOT_SERVICES *gTestBootServices;
UINT32             gTestFailures;

extern "C" BOOLEAN
TestSameText (IN CONST CHAR8 *Left, IN CONST CHAR8 *Right)
{
  while ((*Left != '\0') && (*Left == *Right)) {
    Left++;
    Right++;
  }

  return *Left == *Right;
}

extern "C" BOOLEAN
TestCheck (IN BOOLEAN Passed, IN CONST CHAR8 *What, IN UINT64 Value)
{
  if (!Passed) {
    gTestFailures++;
  }

  TestPrint ("lihtest: %a %a (0x%lx)\n", Passed ? "ok" : "FAIL", What, Value);
  return Passed;
}
