// Reading QEMU's execution log back: a block QEMU entered and left before
// its first instruction (its "Stopped execution" line) ran nothing and is
// not an execution; a block that really runs twice stays twice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/Support/ScratchDirectory.h"
#include "Tools/LegacyHookSim/Qemu/QemuLog.h"

namespace test {
namespace {

// A log as QEMU writes it: the original vector's block at C800:0010
// entered, stopped at once for an interrupt raised while IF is clear,
// entered again and run, with the port write it makes.
constexpr const char *kStoppedThenRun =
    "Trace 0: 0x7f55fcdf7500 [00000000000c8000/00000000000c8010/00000240/ff000200] \n"
    "Stopped execution of TB chain before 0x7f55fcdf7500 [00000000000c8010] \n"
    "Trace 0: 0x7f55fcdf7500 [00000000000c8000/00000000000c8010/00000240/ff000200] \n"
    "memory_region_ops_write cpu 0 mr 0x55 addr 0x80 value 0xc8 size 1 name 'io'\n";

// The same block run twice in a row, as a loop back to its own start does.
constexpr const char *kRunTwice =
    "Trace 0: 0x7f55fcdf7500 [00000000000c8000/00000000000c8010/00000240/ff000200] \n"
    "memory_region_ops_write cpu 0 mr 0x55 addr 0x80 value 0xc8 size 1 name 'io'\n"
    "Trace 0: 0x7f55fcdf7500 [00000000000c8000/00000000000c8010/00000240/ff000200] \n"
    "memory_region_ops_write cpu 0 mr 0x55 addr 0x80 value 0xc8 size 1 name 'io'\n";

using Kind = lhs::LogEvent::Kind;

class QemuLog : public ScratchDirectoryTest {
protected:
  std::vector<Kind> KindsRead(const std::string &text) const {
    const std::string log(text);
    const std::string path = WriteFile({log.begin(), log.end()}, "qemu.log");
    std::vector<Kind> kinds;
    for (const lhs::LogEvent &event : lhs::ReadQemuLog(path).events) {
      kinds.push_back(event.kind);
      if (event.kind == Kind::Block) {
        EXPECT_EQ(event.pc, 0xC8010u);
      }
    }
    return kinds;
  }
};

TEST_F(QemuLog, ABlockStoppedBeforeItsFirstInstructionIsNotAnExecution) {
  EXPECT_EQ(KindsRead(kStoppedThenRun), (std::vector<Kind>{Kind::Block, Kind::PortWrite}));
}

TEST_F(QemuLog, ABlockThatRunsTwiceIsReadTwice) {
  EXPECT_EQ(KindsRead(kRunTwice),
            (std::vector<Kind>{Kind::Block, Kind::PortWrite, Kind::Block, Kind::PortWrite}));
}

} // namespace
} // namespace test
