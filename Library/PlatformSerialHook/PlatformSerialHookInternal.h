/** @file
  Chipset and Super I/O facts behind the platform serial enabling, and the
  pieces of it that tests reach.
**/
#ifndef PLATFORM_SERIAL_HOOK_INTERNAL_H_
#define PLATFORM_SERIAL_HOOK_INTERNAL_H_

#include <Uefi/UefiBaseType.h>

// clang-format off
//
// PCI configuration mechanism #1, used with 32-bit accesses only.
//
#define PCI_CONFIG_ADDRESS_PORT      0xCF8
#define PCI_CONFIG_DATA_PORT         0xCFC

//
// LPC bridge, bus 0 device 31 function 0: register 0x80 (decode ranges)
// and register 0x82 (decode enables), written together as one dword.
//
#define LPC_IO_DECODE_CONFIG_ADDRESS 0x8000F880     // enable, 0:31.0, register 0x80
#define LPC_IO_DECODE_RANGES         0x1010         // COM A 0x3F8, COM B 0x2F8, floppy at 0x370
#define LPC_IO_DECODE_ENABLES        0x040B         // COM A, COM B, floppy range, keyboard ports
#define LPC_IO_DECODE_VALUE          ((LPC_IO_DECODE_ENABLES << 16) | LPC_IO_DECODE_RANGES)

//
// Super I/O configuration ports, inside the floppy range decoded above.
// Registers follow the PC Super I/O convention.
//
#define SIO_INDEX_PORT               0x370
#define SIO_DATA_PORT                0x371
#define R_SIO_LOGICAL_DEVICE         0x07
#define R_SIO_ACTIVATE               0x30
#define   B_SIO_ACTIVATE             0x01
#define R_SIO_BASE_HIGH              0x60
#define R_SIO_BASE_LOW               0x61
#define R_SIO_INTERRUPT              0x70
#define R_SIO_DEVICE_SPECIFIC        0xF0

#define SIO_SERIAL_DEVICE_A          0x02           // COM1, 0x3F8
#define SIO_SERIAL_DEVICE_B          0x03           // COM2, 0x2F8
#define SIO_DEVICE_AT_0CB0           0x11           // placed at 0x0CB0 on every load

// clang-format on

//
// The register receives (old value AND AndMask) OR OrMask.
//
typedef struct {
  UINT8 Register;
  UINT8 AndMask;
  UINT8 OrMask;
} SIO_REGISTER_UPDATE;

//
// The register receives Value as it stands.
//
typedef struct {
  UINT8 Register;
  UINT8 Value;
} SIO_REGISTER_SETTING;

#define SUPER_IO_PREPARE_TABLE_ENTRIES 5
#define SUPER_IO_SERIAL_TABLE_ENTRIES  10

#ifdef __cplusplus
extern "C" {
#endif

extern CONST SIO_REGISTER_UPDATE  SuperIoPrepareTable[SUPER_IO_PREPARE_TABLE_ENTRIES];
extern CONST SIO_REGISTER_SETTING SuperIoSerialTable[SUPER_IO_SERIAL_TABLE_ENTRIES];

VOID EnableLpcSerialDecode (VOID);
VOID ConfigureSuperIoSerial (VOID);

#ifdef __cplusplus
}
#endif

#endif
