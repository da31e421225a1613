/** @file
  PCI configuration space: the type 0 (function) and type 1 (PCI-to-PCI
  bridge) headers and the power management control/status register, as far
  as the serial discovery and the simulated topology use them.
**/
#ifndef INDUSTRY_STANDARD_PCI_H_
#define INDUSTRY_STANDARD_PCI_H_

// clang-format off

//
// Addresses: a bus number has 8 bits, a device number 5 and a function
// number 3. The PCI Express configuration window gives each function 4 KiB:
// 256 buses of 32 devices of 8 functions make 256 MiB, and the window lies
// on a multiple of its size.
//
#define PCI_MAX_BUS                       0xFF
#define PCI_MAX_DEVICE                    0x1F
#define PCI_MAX_FUNCTION                  0x07
#define PCI_MAX_REGISTER                  0xFFF
#define PCIE_CONFIG_WINDOW_SIZE           0x10000000

//
// Common header.
//
#define PCI_CFG_VENDOR_ID                 0x00
#define   PCI_VENDOR_ID_NONE              0xFFFF      // what an absent function reads
#define PCI_CFG_DEVICE_ID                 0x02
#define PCI_CFG_COMMAND                   0x04
#define   PCI_COMMAND_IO_SPACE            0x0001      // decode I/O BARs (bridge: forward its I/O window)
#define   PCI_COMMAND_MEMORY_SPACE        0x0002      // decode memory BARs (bridge: its memory window)
#define   PCI_COMMAND_BUS_MASTER          0x0004
#define PCI_CFG_HEADER_TYPE               0x0E
#define   PCI_HEADER_TYPE_FUNCTION        0x00
#define   PCI_HEADER_TYPE_BRIDGE          0x01

//
// Type 0 header: six base address registers, 0x10 to 0x24.
//
#define PCI_CFG_BAR0                      0x10
#define PCI_BAR_COUNT                     6
#define PCI_BAR_STRIDE                    4
#define   PCI_BAR_IO_SPACE                0x00000001  // set: I/O BAR; clear: memory BAR
#define   PCI_BAR_MEMORY_TYPE_MASK        0x00000006
#define   PCI_BAR_MEMORY_TYPE_64          0x00000004  // the next BAR holds address bits 63-32
#define   PCI_BAR_PREFETCHABLE            0x00000008
#define   PCI_BAR_MEMORY_ADDRESS_MASK     0xFFFFFFF0
#define   PCI_BAR_IO_UART_MASK            0xFFFFFFF8  // a 16550 decodes eight ports: bits 2-1 are no address bits either

//
// Type 1 header (PCI-to-PCI bridge).
//
#define PCI_CFG_PRIMARY_BUS               0x18
#define PCI_CFG_SECONDARY_BUS             0x19
#define PCI_CFG_SUBORDINATE_BUS           0x1A

//
// I/O window, 4 KiB granular: bits 7-4 are address bits 15-12, and the
// limit covers its whole 4 KiB block.
//
#define PCI_CFG_IO_BASE                   0x1C
#define PCI_CFG_IO_LIMIT                  0x1D
#define   PCI_IO_WINDOW_ADDRESS_MASK      0xF0
#define   PCI_IO_WINDOW_32BIT             0x01        // read-only: the upper 16 bits below are implemented
#define   PCI_IO_WINDOW_BLOCK_SHIFT       12          // port >> 12 is the window's unit
#define PCI_CFG_IO_BASE_UPPER16           0x30        // I/O address bits 31-16
#define PCI_CFG_IO_LIMIT_UPPER16          0x32

//
// Memory window, 1 MiB granular: bits 15-4 are address bits 31-20, and the
// limit covers its whole 1 MiB block.
//
#define PCI_CFG_MEMORY_BASE               0x20
#define PCI_CFG_MEMORY_LIMIT              0x22
#define   PCI_MEMORY_WINDOW_MASK          0xFFF0
#define   PCI_MEMORY_WINDOW_SHIFT         16          // (address >> 16) AND the mask is the window's unit

//
// Capabilities follow the header. Each starts with its ID and the offset
// of the next one.
//
#define PCI_CAPABILITY_FIRST              0x40
#define   PCI_CAP_ID_PM                   0x01        // power management

//
// Power management control/status register (PMCSR), 4 bytes into the power
// management capability, after its ID, next pointer and capabilities
// register.
//
#define PCI_PM_CAP_PMCSR                  4
#define   PCI_PMCSR_POWER_STATE_MASK      0x0003
#define   PCI_PMCSR_D0                    0x0000
#define   PCI_PMCSR_D3HOT                 0x0003
#define   PCI_PMCSR_NO_SOFT_RESET         0x0008      // read-only: D3hot to D0 keeps the configuration

// clang-format on

#endif
