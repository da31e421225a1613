/** @file
  The shadow RAM of q35's memory controller (device 0:0.0): the PAM
  registers decide, per 16 KiB segment of 0xC0000-0xEFFFF and for the whole
  0xF0000 segment, whether reads and writes reach DRAM. Opened, the region
  is ordinary RAM; locked, reads come from DRAM and writes go to the PCI
  bus, where nothing takes them: they are dropped.
**/
#ifndef SHADOW_RAM_H_
#define SHADOW_RAM_H_

#include <Uefi.h>

// clang-format off

#define Q35_MCH_VENDOR_DEVICE   0x29C08086   // 8086:29C0, bus 0 device 0 function 0
#define R_Q35_PAM0              0x90         // bits 5-4: 0xF0000-0xFFFFF
#define R_Q35_PAM6              0x96         // PAM1-PAM6: two 16 KiB segments each, 0xC0000 up
#define Q35_PAM_COUNT           7
#define   V_PAM_OPEN            0x33         // both halves read/write DRAM
#define   V_PAM_LOCKED          0x11         // both halves: reads from DRAM, writes to PCI

// clang-format on

//
// TRUE when the memory controller at 0:0.0 is q35's.
//
BOOLEAN
ShadowRamPresent (VOID);

//
// The seven PAM registers as they stand.
//
VOID ShadowRamRead (OUT UINT8 *Pam);

//
// Opens or locks the whole region 0xC0000-0xFFFFF.
//
VOID ShadowRamOpen (VOID);

VOID ShadowRamLock (VOID);

#endif
