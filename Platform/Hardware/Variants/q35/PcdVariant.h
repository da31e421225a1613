/** @file
  Settings of the image for QEMU's q35 machine under OVMF.

  OVMF programs the PCI Express configuration window at 0xB0000000 on q35.
  The debug UART is a pci-serial function behind a PCI Express root port:
    -device pcie-root-port,id=rp0,bus=pcie.0,chassis=1,addr=0x10
    -device pci-serial,bus=rp0,chardev=pciser
  so the path is the root port at device 0x10 of bus 0, then device 0
  function 0 on the port's secondary bus. Neither function has a power
  management capability, hence no PMCSR offsets.
**/
#ifndef PCD_VARIANT_H_
#define PCD_VARIANT_H_

constexpr PCD_SETTINGS
PcdVariantSettings (IN PCD_SETTINGS Settings)
{
  Settings.PcdPcieConfigBase       = 0xB0000000;
  Settings.PcdUartPciDevicePath[0] = {0x10, 0, 0};
  Settings.PcdUartPciDevicePath[1] = {0x00, 0, 0};
  Settings.PcdUartPciDevicePath[2] = {UART_PCI_PATH_END, 0, 0};
  return Settings;
}

#endif
