/** @file
  Saving, programming and restoring the interrupt hardware around the
  real-mode idle. The 8259 cannot be asked for its vector bases, so they
  come from the Legacy 8259 protocol where the firmware has one; a
  firmware without it that keeps both controllers fully masked takes no
  interrupt from them, and the pair is given back masked, at the BIOS's
  bases. The local APIC's base is read from its MSR, which the platform
  layer does not cover: this piece runs only as firmware.
**/
#include <Csm/CompatibilityBios.h>
#include <IndustryStandard/I8254.h>
#include <IndustryStandard/I8259.h>
#include <Platform/Platform.h>
#include <TestSerial.h>

#include "InterruptHardware.h"

// clang-format off
#define MSR_APIC_BASE               0x1B
#define   B_APIC_BASE_ENABLE        0x800
#define   B_APIC_BASE_X2APIC        0x400
#define   APIC_BASE_ADDRESS_MASK    0xFFFFFF000ULL
#define R_APIC_TPR                  0x080
#define   V_APIC_TPR_BLOCK_FIXED    0xF0     // class 15: no fixed-vector interrupt is above it
#define R_APIC_LVT_TIMER            0x320
#define R_APIC_LVT_LINT0            0x350
#define   B_APIC_LVT_MASKED         0x10000
#define   B_APIC_LVT_DELIVERY_MODE  0x700
#define   V_APIC_LVT_EXTINT         0x700
#define V_8254_READ_BACK_STATUS_0   0xE2     // read-back, status only, channel 0
// clang-format on

namespace {

EFI_GUID mTimerArchGuid  = EFI_TIMER_ARCH_PROTOCOL_GUID;
EFI_GUID mLegacy8259Guid = EFI_LEGACY_8259_PROTOCOL_GUID;

UINT64
ReadMsr (IN UINT32 Index)
{
  UINT32 Low;
  UINT32 High;

  __asm__ __volatile__("rdmsr" : "=a"(Low), "=d"(High) : "c"(Index));
  return ((UINT64) High << 32) | Low;
}

//
// ICW1-ICW4 for an edge-triggered cascaded pair in 8086 mode, the slave on
// the master's IRQ2, then the masks.
//
VOID
ProgramPair (IN UINT8 MasterBase, IN UINT8 SlaveBase, IN UINT8 MasterMask, IN UINT8 SlaveMask)
{
  PlatformIoWrite8 (R_8259_MASTER_COMMAND, B_8259_ICW1 | B_8259_ICW1_IC4);
  PlatformIoWrite8 (R_8259_MASTER_DATA, MasterBase);
  PlatformIoWrite8 (R_8259_MASTER_DATA, V_8259_MASTER_CASCADE);
  PlatformIoWrite8 (R_8259_MASTER_DATA, B_8259_ICW4_8086);
  PlatformIoWrite8 (R_8259_SLAVE_COMMAND, B_8259_ICW1 | B_8259_ICW1_IC4);
  PlatformIoWrite8 (R_8259_SLAVE_DATA, SlaveBase);
  PlatformIoWrite8 (R_8259_SLAVE_DATA, V_8259_SLAVE_IDENTITY);
  PlatformIoWrite8 (R_8259_SLAVE_DATA, B_8259_ICW4_8086);
  PlatformIoWrite8 (R_8259_MASTER_DATA, MasterMask);
  PlatformIoWrite8 (R_8259_SLAVE_DATA, SlaveMask);
}

UINT8
Timer0Status (VOID)
{
  PlatformIoWrite8 (R_8254_CONTROL, V_8254_READ_BACK_STATUS_0);
  return PlatformIoRead8 (R_8254_COUNTER0);
}

}  // namespace

EFI_STATUS
SaveFirmwareInterrupts (IN EFI_BOOT_SERVICES *BootServices, OUT FIRMWARE_INTERRUPTS *Saved)
{
  EFI_LEGACY_8259_PROTOCOL *Legacy8259 = nullptr;

  *Saved = FIRMWARE_INTERRUPTS{};
  if (EFI_ERROR (BootServices->LocateProtocol (&mTimerArchGuid, nullptr, (VOID **) &Saved->Timer)) ||
      EFI_ERROR (Saved->Timer->GetTimerPeriod (Saved->Timer, &Saved->TimerPeriod)))
  {
    TestPrint ("provider: idle refused: no timer protocol to give the timer back through\n");
    return EFI_UNSUPPORTED;
  }

  Saved->MasterMask = PlatformIoRead8 (R_8259_MASTER_DATA);
  Saved->SlaveMask  = PlatformIoRead8 (R_8259_SLAVE_DATA);
  if (!EFI_ERROR (BootServices->LocateProtocol (&mLegacy8259Guid, nullptr, (VOID **) &Legacy8259)) &&
      !EFI_ERROR (Legacy8259->GetVector (Legacy8259, EFI_8259_IRQ0, &Saved->MasterBase)) &&
      !EFI_ERROR (Legacy8259->GetVector (Legacy8259, EFI_8259_IRQ8, &Saved->SlaveBase)))
  {
    Saved->BasesKnown = TRUE;
  } else if ((Saved->MasterMask != 0xFF) || (Saved->SlaveMask != 0xFF)) {
    TestPrint (
        "provider: idle refused: the 8259 pair is in use (masks 0x%02x/0x%02x) at vector bases no protocol tells\n",
        Saved->MasterMask, Saved->SlaveMask
    );
    return EFI_UNSUPPORTED;
  }

  Saved->Timer0Status = Timer0Status ();
  UINT64 ApicMsr      = ReadMsr (MSR_APIC_BASE);
  if ((ApicMsr & B_APIC_BASE_ENABLE) != 0) {
    Saved->ApicBase     = ApicMsr & APIC_BASE_ADDRESS_MASK;
    UINT32 Lint0        = PlatformPhysicalRead32 (Saved->ApicBase + R_APIC_LVT_LINT0);
    Saved->ApicTimerLvt = PlatformPhysicalRead32 (Saved->ApicBase + R_APIC_LVT_TIMER);
    Saved->ApicTpr      = PlatformPhysicalRead32 (Saved->ApicBase + R_APIC_TPR);
    if (((ApicMsr & B_APIC_BASE_X2APIC) != 0) || ((Lint0 & B_APIC_LVT_MASKED) != 0) ||
        ((Lint0 & B_APIC_LVT_DELIVERY_MODE) != V_APIC_LVT_EXTINT))
    {
      TestPrint (
          "provider: idle refused: local APIC MSR 0x%lx, LINT0 0x%x: the 8259's interrupts would not reach the "
          "processor\n",
          ApicMsr, Lint0
      );
      return EFI_UNSUPPORTED;
    }
  }

  TestPrint (
      "provider: idle: the firmware's timer period %lu (100 ns), 8259 masks 0x%02x/0x%02x, bases %a, 8254 channel 0 "
      "status "
      "0x%02x, local APIC timer LVT 0x%x\n",
      Saved->TimerPeriod, Saved->MasterMask, Saved->SlaveMask, Saved->BasesKnown ? "from the 8259 protocol" : "unknown",
      Saved->Timer0Status, Saved->ApicTimerLvt
  );
  return EFI_SUCCESS;
}

VOID
ProgramBiosInterrupts (IN CONST FIRMWARE_INTERRUPTS *Saved)
{
  //
  // The firmware's timer may have raised its interrupt while interrupts were
  // off, before its LVT is masked here: masking leaves it pending. Taken in
  // real mode it would go through vector 20h of the real-mode table, whose
  // handler sends the local APIC no EOI, and its in-service bit would then
  // hold back the firmware's timer for good. The highest task priority keeps
  // every fixed-vector interrupt pending, while the 8259's ExtINT, which the
  // task priority does not gate, still reaches the processor; what was held
  // is taken by the firmware's own handler once its priority is back.
  //
  if (Saved->ApicBase != 0) {
    PlatformPhysicalWrite32 (Saved->ApicBase + R_APIC_LVT_TIMER, Saved->ApicTimerLvt | B_APIC_LVT_MASKED);
    PlatformPhysicalWrite32 (Saved->ApicBase + R_APIC_TPR, V_APIC_TPR_BLOCK_FIXED);
  }

  ProgramPair (V_8259_BIOS_MASTER_BASE, V_8259_BIOS_SLAVE_BASE, 0xFE, 0xFF);
  PlatformIoWrite8 (
      R_8254_CONTROL, (V_8254_ACCESS_LSB_MSB << B_8254_ACCESS_SHIFT) | (V_8254_MODE_SQUARE_WAVE << B_8254_MODE_SHIFT)
  );
  //
  // The count 0 is the 8254's 65536.
  //
  PlatformIoWrite8 (R_8254_COUNTER0, (UINT8) COMPATIBILITY_BIOS_TIMER_DIVISOR);
  PlatformIoWrite8 (R_8254_COUNTER0, (UINT8) (COMPATIBILITY_BIOS_TIMER_DIVISOR >> 8));
}

EFI_STATUS
RestoreFirmwareInterrupts (IN CONST FIRMWARE_INTERRUPTS *Saved)
{
  if (Saved->BasesKnown) {
    ProgramPair (Saved->MasterBase, Saved->SlaveBase, Saved->MasterMask, Saved->SlaveMask);
  } else {
    PlatformIoWrite8 (R_8259_MASTER_DATA, Saved->MasterMask);
    PlatformIoWrite8 (R_8259_SLAVE_DATA, Saved->SlaveMask);
  }

  if (Saved->ApicBase != 0) {
    PlatformPhysicalWrite32 (Saved->ApicBase + R_APIC_LVT_TIMER, Saved->ApicTimerLvt);
    PlatformPhysicalWrite32 (Saved->ApicBase + R_APIC_TPR, Saved->ApicTpr);
  }

  EFI_STATUS Status = Saved->Timer->SetTimerPeriod (Saved->Timer, Saved->TimerPeriod);
  TestPrint (
      "provider: idle: 8259 masks 0x%02x/0x%02x%a, local APIC timer LVT 0x%x, timer period %lu put back (status "
      "0x%lx), "
      "8254 channel 0 status now 0x%02x\n",
      PlatformIoRead8 (R_8259_MASTER_DATA), PlatformIoRead8 (R_8259_SLAVE_DATA),
      Saved->BasesKnown ? " and their bases" : " (bases left at the BIOS's)",
      (Saved->ApicBase != 0) ? PlatformPhysicalRead32 (Saved->ApicBase + R_APIC_LVT_TIMER) : 0, Saved->TimerPeriod,
      Status, Timer0Status ()
  );
  return Status;
}
