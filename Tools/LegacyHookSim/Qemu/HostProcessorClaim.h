// One host processor for the QEMU of a one-processor machine, claimed
// against every other such QEMU on this host. Its threads then share that
// processor alone: QEMU's other threads mostly wait for the processor's
// thread to wake them (every byte OVMF programs into the variable flash is
// a block-layer write a worker does), and woken on other processors those
// handoffs cost about a fifth of a boot's processor time. Two QEMUs held
// to one processor would each run at half speed for the whole boot, so a
// processor is taken only when no other QEMU holds it: the claim is a lock
// on TMPDIR/lih-qemu-processors/N (scripts/qemu/boot.sh takes the same
// locks), held while the object lives. The processors are tried in turn
// from the one this process runs on; when every one is held or no lock can
// be made, none is claimed and QEMU runs where the scheduler puts it.
#pragma once

#include "Tools/ToolSupport/Descriptor.h"

namespace lhs {

class HostProcessorClaim {
public:
  HostProcessorClaim();
  // The claimed processor, or -1 for none.
  int Processor() const { return processor_; }

private:
  tools::Descriptor lock_;
  int processor_ = -1;
};

} // namespace lhs
