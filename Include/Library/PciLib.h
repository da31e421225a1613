/** @file
  PCI configuration access through the PCI Express window at
  PcdPcieConfigBase. Addresses below 0x10000000 (asserted).
**/
#ifndef PCI_LIB_H_
#define PCI_LIB_H_

#include <IndustryStandard/Pci.h>
#include <Uefi/UefiBaseType.h>

#define PCI_LIB_ADDRESS(Bus, Device, Function, Register)                               \
  ((((UINTN) (Bus) &PCI_MAX_BUS) << 20) | (((UINTN) (Device) &PCI_MAX_DEVICE) << 15) | \
   (((UINTN) (Function) &PCI_MAX_FUNCTION) << 12) | ((UINTN) (Register) &PCI_MAX_REGISTER))

#ifdef __cplusplus
extern "C" {
#endif

UINT8  PciRead8 (IN UINTN Address);
UINT16 PciRead16 (IN UINTN Address);
UINT32 PciRead32 (IN UINTN Address);
UINT32 PciWrite32 (IN UINTN Address, IN UINT32 Value);
// Read, combine and write back; returns the value written.
UINT16 PciOr16 (IN UINTN Address, IN UINT16 OrData);
UINT16 PciAnd16 (IN UINTN Address, IN UINT16 AndData);

#ifdef __cplusplus
}
#endif

#endif
