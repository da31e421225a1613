/** @file
  The serial settings two cases change before the driver starts and check
  after it: CMOS byte 0x6F, which selects the debug port's bit rate, and
  the I/O decoding of the q35 machine's pci-serial.
**/
#include <IndustryStandard/Cmos.h>
#include <IndustryStandard/Pci.h>
#include <IndustryStandard/Uart16550.h>
#include <Platform/Platform.h>
#include <TestSerial.h>

#include "TestCases.h"

#define COM1_BASE          0x3F8
#define PCI_CONFIG_ADDRESS 0xCF8
#define PCI_CONFIG_DATA    0xCFC
//
// The q35 case's pci-serial sits at device 0 of the secondary bus of the
// root port at 00:10.0.
//
#define ROOT_PORT_DEVICE 0x10

namespace {

//
// PCI configuration through the I/O ports 0xCF8/0xCFC.
//
UINT32
PciConfigAddress (IN UINT8 Bus, IN UINT8 Device, IN UINT8 Register)
{
  return 0x80000000u | ((UINT32) Bus << 16) | ((UINT32) Device << 11) | (Register & 0xFC);
}

UINT16
PciRead16 (IN UINT8 Bus, IN UINT8 Device, IN UINT8 Register)
{
  PlatformIoWrite32 (PCI_CONFIG_ADDRESS, PciConfigAddress (Bus, Device, Register));
  return PlatformIoRead16 ((UINT16) (PCI_CONFIG_DATA + (Register & 2)));
}

VOID
PciWrite16 (IN UINT8 Bus, IN UINT8 Device, IN UINT8 Register, IN UINT16 Value)
{
  PlatformIoWrite32 (PCI_CONFIG_ADDRESS, PciConfigAddress (Bus, Device, Register));
  PlatformIoWrite16 ((UINT16) (PCI_CONFIG_DATA + (Register & 2)), Value);
}

UINT8
PciSerialBus (VOID)
{
  return (UINT8) (PciRead16 (0, ROOT_PORT_DEVICE, PCI_CFG_SECONDARY_BUS & ~1) >> 8);
}

UINT8
ReadCmos (IN UINT8 Index)
{
  PlatformIoWrite8 (CMOS_INDEX_PORT, Index);
  return PlatformIoRead8 (CMOS_DATA_PORT);
}

}  // namespace

//
// Selector 6 asks for 9600 bit/s.
//
VOID
SetCmosTo9600 (VOID)
{
  PlatformIoWrite8 (CMOS_INDEX_PORT, CMOS_UART_RATE_SELECT);
  PlatformIoWrite8 (CMOS_DATA_PORT, 0x06);
  TEST_CHECK (ReadCmos (CMOS_UART_RATE_SELECT) == 0x06, ReadCmos (CMOS_UART_RATE_SELECT));
}

//
// OVMF uses the pci-serial as a console; with its I/O decoding off only
// the driver's own enabling can bring text to it. Returns the serial's bus.
//
UINT8
ClearPciSerialDecode (VOID)
{
  UINT8  SerialBus = PciSerialBus ();
  UINT16 Command   = PciRead16 (SerialBus, 0, PCI_CFG_COMMAND);

  TestPrint (
      "lihtest: pci-serial at %02x:00.0, vendor %04x, command %04x\n", SerialBus,
      PciRead16 (SerialBus, 0, PCI_CFG_VENDOR_ID), Command
  );
  PciWrite16 (SerialBus, 0, PCI_CFG_COMMAND, Command & ~PCI_COMMAND_IO_SPACE);
  TEST_CHECK (
      (PciRead16 (SerialBus, 0, PCI_CFG_COMMAND) & PCI_COMMAND_IO_SPACE) == 0, PciRead16 (SerialBus, 0, PCI_CFG_COMMAND)
  );
  return SerialBus;
}

VOID
CheckPciSerialDecodeOn (IN UINT8 SerialBus)
{
  TEST_CHECK (
      (PciRead16 (SerialBus, 0, PCI_CFG_COMMAND) & PCI_COMMAND_IO_SPACE) != 0, PciRead16 (SerialBus, 0, PCI_CFG_COMMAND)
  );
}

//
// 115200 / 9600 = divisor 12, with 8 data bits, no parity, 1 stop bit.
//
VOID
CheckCom1At9600 (VOID)
{
  UINT8 Lcr = PlatformIoRead8 (COM1_BASE + R_UART_LCR);

  PlatformIoWrite8 (COM1_BASE + R_UART_LCR, Lcr | B_UART_LCR_DLAB);
  UINT16 Divisor =
      (UINT16) (PlatformIoRead8 (COM1_BASE + R_UART_DLL) | (PlatformIoRead8 (COM1_BASE + R_UART_DLM) << 8));
  PlatformIoWrite8 (COM1_BASE + R_UART_LCR, Lcr);
  TestPrint ("lihtest: COM1 divisor %u, LCR %02x\n", Divisor, Lcr);
  TEST_CHECK (Divisor == 12, Divisor);
  TEST_CHECK (Lcr == 0x03, Lcr);
}
