/** @file
  Platform enabling that has to precede the first UART access: the LPC
  bridge must forward the COM ranges and the Super I/O configuration ports
  to the LPC bus, and the Super I/O's two serial logical devices must be
  given their bases and activated unless earlier firmware already did.

  The configuration ports are used directly: this Super I/O needs no entry
  key sequence.
**/
#include <Library/IoLib.h>
#include <Library/PlatformHookLib.h>

#include "PlatformSerialHookInternal.h"

//
// Logical device 0x11 is set up on every load: base 0x0CB0, bits 1 and 2
// of its device-specific register cleared, activated.
//
CONST SIO_REGISTER_UPDATE SuperIoPrepareTable[SUPER_IO_PREPARE_TABLE_ENTRIES] = {
    {R_SIO_LOGICAL_DEVICE, 0x00, SIO_DEVICE_AT_0CB0},
    {R_SIO_BASE_HIGH, 0x00, 0x0C},
    {R_SIO_BASE_LOW, 0x00, 0xB0},
    {R_SIO_DEVICE_SPECIFIC, 0xF9, 0x00},
    {R_SIO_ACTIVATE, 0xFE, B_SIO_ACTIVATE},
};

//
// COM1 at 0x3F8 on interrupt 4 and COM2 at 0x2F8 on interrupt 3: the two
// ranges the LPC bridge decodes.
//
CONST SIO_REGISTER_SETTING SuperIoSerialTable[SUPER_IO_SERIAL_TABLE_ENTRIES] = {
    {R_SIO_LOGICAL_DEVICE, SIO_SERIAL_DEVICE_A},
    {R_SIO_BASE_HIGH, 0x03},
    {R_SIO_BASE_LOW, 0xF8},
    {R_SIO_INTERRUPT, 0x04},
    {R_SIO_ACTIVATE, B_SIO_ACTIVATE},
    {R_SIO_LOGICAL_DEVICE, SIO_SERIAL_DEVICE_B},
    {R_SIO_BASE_HIGH, 0x02},
    {R_SIO_BASE_LOW, 0xF8},
    {R_SIO_INTERRUPT, 0x03},
    {R_SIO_ACTIVATE, B_SIO_ACTIVATE},
};

static UINT8
ReadActivation (IN UINT8 LogicalDevice)
{
  IoWrite8 (SIO_INDEX_PORT, R_SIO_LOGICAL_DEVICE);
  IoWrite8 (SIO_DATA_PORT, LogicalDevice);
  IoWrite8 (SIO_INDEX_PORT, R_SIO_ACTIVATE);
  return IoRead8 (SIO_DATA_PORT);
}

extern "C" VOID
ConfigureSuperIoSerial (VOID)
{
  UINTN Index;
  UINT8 Value;
  UINT8 ActivationA;
  UINT8 ActivationB;

  for (Index = 0; Index < SUPER_IO_PREPARE_TABLE_ENTRIES; Index++) {
    IoWrite8 (SIO_INDEX_PORT, SuperIoPrepareTable[Index].Register);
    Value = IoRead8 (SIO_DATA_PORT);
    IoWrite8 (
        SIO_DATA_PORT, (UINT8) ((Value & SuperIoPrepareTable[Index].AndMask) | SuperIoPrepareTable[Index].OrMask)
    );
  }

  //
  // Only the value 0x01 counts as configured: a part that is absent reads
  // 0xFF, and other set bits mean someone else's configuration.
  //
  ActivationA = ReadActivation (SIO_SERIAL_DEVICE_A);
  ActivationB = ReadActivation (SIO_SERIAL_DEVICE_B);
  if ((ActivationA == B_SIO_ACTIVATE) || (ActivationB == B_SIO_ACTIVATE)) {
    return;
  }

  for (Index = 0; Index < SUPER_IO_SERIAL_TABLE_ENTRIES; Index++) {
    IoWrite8 (SIO_INDEX_PORT, SuperIoSerialTable[Index].Register);
    IoWrite8 (SIO_DATA_PORT, SuperIoSerialTable[Index].Value);
  }
}

//
// One dword write sets both the ranges (low word) and their enables (high
// word); nothing is read first, so whatever both registers held is
// replaced. The Super I/O ports lie in the floppy range, so the decode
// must be in place before the first Super I/O access.
//
extern "C" VOID
EnableLpcSerialDecode (VOID)
{
  IoWrite32 (PCI_CONFIG_ADDRESS_PORT, LPC_IO_DECODE_CONFIG_ADDRESS);
  IoWrite32 (PCI_CONFIG_DATA_PORT, LPC_IO_DECODE_VALUE);
  ConfigureSuperIoSerial ();
}

//
// Nothing the hardware answers is tested beyond the activation bytes, so
// the enabling cannot fail.
//
extern "C" RETURN_STATUS
PlatformHookSerialPortInitialize (VOID)
{
  EnableLpcSerialDecode ();
  return RETURN_SUCCESS;
}
