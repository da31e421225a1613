/** @file
  The UEFI definitions a module needs: base types and the service tables.
**/
#ifndef UEFI_H_
#define UEFI_H_
#include <Uefi/UefiBaseType.h>
#include <Uefi/UefiServiceTables.h>
#endif
