// The real-mode harness over a machine whose copies a fixture placed: two
// hooks of INT 1Ch chained as the installer chains them, then one link
// broken to show where execution goes.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Simulator/Devices/Platform/PlatformDevices.h"
#include "Simulator/Memory/PhysicalMemory.h"
#include "Simulator/RealMode/Invocation.h"

namespace test {
using namespace sim;
namespace {

constexpr uint8_t kVector = 0x1C;
constexpr RealModeAddress kOriginal{0xF000, 0x0170};
constexpr uint32_t kOlderCopy = 0xE0000;
constexpr uint32_t kNewerCopy = 0xE0100;

std::vector<uint8_t> Handler(const std::string &name) {
  std::ifstream file(std::string(HANDLER_DIR) + "/" + name + ".bin", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
  EXPECT_GT(bytes.size(), 4u) << name;
  return bytes;
}

void WritePointer(PhysicalMemory &memory, uint32_t address, RealModeAddress pointer) {
  memory.Write16(address, pointer.offset);
  memory.Write16(address + 2, pointer.segment);
}

constexpr RealModeAddress EntryOf(uint32_t copy) {
  return {static_cast<uint16_t>(copy >> 4), 4};
}

// What the installer leaves: the vector at the newer copy, its link at the
// older copy, the older copy's link at the original vector.
struct InstalledChain {
  InstalledChain() {
    const std::vector<uint8_t> image = Handler("AnnounceHandler");
    for (uint32_t copy : {kOlderCopy, kNewerCopy}) {
      memory.WriteBytes(copy, image);
      setup.copyEntries.push_back(copy + 4);
      setup.code.push_back({copy, static_cast<uint32_t>(copy + image.size())});
    }
    WritePointer(memory, kOlderCopy, kOriginal);
    WritePointer(memory, kNewerCopy, EntryOf(kOlderCopy));
    WritePointer(memory, kVector * 4, EntryOf(kNewerCopy));
    setup.vector = kVector;
    setup.original = kOriginal;
    setup.instructionLimit = 1000;
  }

  PhysicalMemory memory;
  PlatformDevices devices;
  InvocationSetup setup;
};

std::vector<std::string> Path(const InvocationResult &result) {
  std::vector<std::string> path;
  for (const PathStep &step : result.path)
    path.push_back(AddressText(step.address));
  return path;
}

TEST(RealModeChain, ALinkBrokenAfterInstallingShowsWhereExecutionWent) {
  using Texts = std::vector<std::string>;
  const struct {
    const char *name;
    uint32_t link; // the copy whose link the fixture overwrites
    RealModeAddress pointer;
    InvocationEnd end;
    Texts pathStart;
    const char *reason;
  } cases[] = {
      {"intact",
       kNewerCopy,
       EntryOf(kOlderCopy),
       InvocationEnd::Original,
       {"E010:0004", "E000:0004", "F000:0170"},
       "original vector F000:0170"},
      {"into empty memory",
       kNewerCopy,
       {0x1234, 0x5678},
       InvocationEnd::Fault,
       {"E010:0004"},
       "execution reached 1234:5678, where no code was placed"},
      {"words swapped",
       kNewerCopy,
       {0x0004, 0xE000},
       InvocationEnd::Fault,
       {"E010:0004"},
       "execution reached 0004:E000"},
      {"to its own entry",
       kNewerCopy,
       EntryOf(kNewerCopy),
       InvocationEnd::Limit,
       {"E010:0004"},
       "1000 instructions ran without a return"},
      {"older back to newer",
       kOlderCopy,
       EntryOf(kNewerCopy),
       InvocationEnd::Limit,
       {"E010:0004", "E000:0004", "E010:0004", "E000:0004"},
       "without a return"},
  };
  for (const auto &broken : cases) {
    InstalledChain chain;
    WritePointer(chain.memory, broken.link, broken.pointer);
    const InvocationResult result = Invoke(chain.memory, chain.devices.ports, chain.setup);
    EXPECT_EQ(result.end, broken.end) << broken.name << ": " << result.reason;
    const Texts path = Path(result);
    ASSERT_GE(path.size(), broken.pathStart.size()) << broken.name;
    EXPECT_EQ(Texts(path.begin(), path.begin() + broken.pathStart.size()), broken.pathStart)
        << broken.name;
    EXPECT_NE(result.reason.find(broken.reason), std::string::npos)
        << broken.name << ": " << result.reason;
  }
}

// How a run ends is what the code did, not what the bytes around it look
// like: a return only with the caller's frame taken off the stack, the
// caller's area code only where the stub is, and an exception never taken
// for the INT its preceding bytes spell. Each handler is a copy at E000:0000
// (its link, then its entry at offset 4) hooked on 1Ch.
TEST(RealModeEnds, AreWhatTheHandlerDid) {
  using Bytes = std::vector<uint8_t>;
  const struct {
    const char *name;
    Bytes code; // from the entry on
    InvocationEnd end;
    const char *reason;
  } cases[] = {
      {"IRET", {0xCF}, InvocationEnd::Return, "IRET back to the caller at 9000:F002"},
      {"RETF 2 takes the whole frame", {0xCA, 0x02, 0x00}, InvocationEnd::Return, "IRET back"},
      {"RETF leaves FLAGS on the stack",
       {0xCB},
       InvocationEnd::Fault,
       "came to the caller's return point 9000:F002 with SS:SP 9000:EFFE, not the caller's "
       "9000:F000"},
      {"a far jump to the return point",
       {0xEA, 0x02, 0xF0, 0x00, 0x90},
       InvocationEnd::Fault,
       "with SS:SP 9000:EFFA"},
      // mov bp, sp; mov word [bp], 0x0100; iret: the frame now returns into
      // the caller's stack.
      {"an IRET through an overwritten frame",
       {0x89, 0xE5, 0xC7, 0x46, 0x00, 0x00, 0x01, 0xCF},
       InvocationEnd::Fault,
       "execution reached 9000:0100, where no code was placed"},
      {"a far jump into the caller's stack",
       {0xEA, 0x00, 0x01, 0x00, 0x90},
       InvocationEnd::Fault,
       "execution reached 9000:0100, where no code was placed"},
      // xor cx, cx; jmp over CD 00; div cl: a divide error right after bytes
      // that read as INT 0.
      {"a divide error after CD 00",
       {0x31, 0xC9, 0xEB, 0x02, 0xCD, 0x00, 0xF6, 0xF1},
       InvocationEnd::Fault,
       "processor exception 0 at E000:000A"},
      // int 0, whose vector the fixture points at an IRET, then IRET.
      {"INT 0", {0xCD, 0x00, 0xCF, 0xCF}, InvocationEnd::Return, "IRET back"},
      {"INT3", {0xCC, 0xCF, 0xCF}, InvocationEnd::Return, "IRET back"},
      {"HLT", {0x90, 0xF4}, InvocationEnd::Fault, "HLT at E000:0005"},
  };
  constexpr uint32_t kCopy = 0xE0000;
  for (const auto &handler : cases) {
    PhysicalMemory memory;
    PlatformDevices devices;
    Bytes image = {0x70, 0x01, 0x00, 0xF0}; // the link: the original vector F000:0170
    image.insert(image.end(), handler.code.begin(), handler.code.end());
    memory.WriteBytes(kCopy, image);
    WritePointer(memory, kVector * 4, EntryOf(kCopy));
    // INT 0 and INT 3 come to the IRET that follows their instruction.
    WritePointer(memory, 0 * 4, {0xE000, 6});
    WritePointer(memory, 3 * 4, {0xE000, 5});
    InvocationSetup setup;
    setup.vector = kVector;
    setup.original = kOriginal;
    setup.instructionLimit = 1000;
    setup.copyEntries.push_back(kCopy + 4);
    setup.code.push_back({kCopy, static_cast<uint32_t>(kCopy + image.size())});

    const InvocationResult result = Invoke(memory, devices.ports, setup);
    EXPECT_EQ(result.end, handler.end) << handler.name << ": " << result.reason;
    EXPECT_NE(result.reason.find(handler.reason), std::string::npos)
        << handler.name << ": " << result.reason;
  }
}

// What a handler writes reaches the machine's memory, for the report and
// the next run; the caller's stack frames do not.
TEST(RealModeChain, WritesGoBackToTheMachineOutsideTheCallersArea) {
  InstalledChain chain;
  PhysicalMemory &memory = chain.memory;
  const std::vector<uint8_t> tick = Handler("TimerTickHandler");
  constexpr uint32_t kTickCopy = 0xE0200;
  memory.WriteBytes(kTickCopy, tick);
  WritePointer(memory, kTickCopy, EntryOf(kNewerCopy));
  WritePointer(memory, kVector * 4, EntryOf(kTickCopy));
  chain.setup.copyEntries.push_back(kTickCopy + 4);
  chain.setup.code.push_back({kTickCopy, static_cast<uint32_t>(kTickCopy + tick.size())});
  memory.Write32(0x46C, 0x18); // BIOS tick count: (0x18 >> 3) & 3 = 3, the spinner's '\'

  const InvocationResult result = Invoke(memory, chain.devices.ports, chain.setup);
  EXPECT_EQ(Path(result),
            (std::vector<std::string>{"E020:0004", "E010:0004", "E000:0004", "F000:0170"}));
  EXPECT_EQ(result.memoryWrites, (std::vector<MemoryRun>{{0xB809E, {'\\'}}}));
  EXPECT_EQ(memory.Read8(0xB809E), '\\');
  const std::vector<uint8_t> stack = memory.ReadBytes(0x90000, 0xF010);
  EXPECT_EQ(std::count(stack.begin(), stack.end(), 0), static_cast<long>(stack.size()))
      << "the caller's area stays as the machine had it";
}

} // namespace
} // namespace test
