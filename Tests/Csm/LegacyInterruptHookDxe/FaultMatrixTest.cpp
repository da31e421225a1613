// Every boot-service and Legacy BIOS call of a start-up with four records
// (two published before the start, two after, two on one vector) fails
// once, at each position where the driver makes it, with each kind of
// failure that applies to it. Each cell: the entry's status, the reports,
// the vectors changed only for the records that could be installed and
// their chains ending in the original vector, page 0 closed at the end.
#include <map>
#include <set>
#include <utility>

#include "InstallerFixture.h"

namespace test {
namespace {

// The records, in publication order: R0 and R1 before the start, R2 and
// R3 after; R1 and R2 both hook vector 0x1C.
constexpr struct {
  uint64_t number;
  size_t length;
} kRecords[] = {{0x08, 0x30}, {0x1C, 0x40}, {0x1C, 0x50}, {0x09, 0x24}};
constexpr unsigned kAll = 0xF; // a bit per record: installed

enum class Kind { Fail, NullInterface, Misaligned, AboveOneMiB };

struct Cell {
  const char *call;  // the service
  unsigned position; // its how-manieth call, from 1
  Kind kind;
  EFI_STATUS entry;
  unsigned installed;
  std::string output;
};

const std::map<std::string, sim::Service> kBootServices = {
    {"LocateProtocol", sim::Service::LocateProtocol},
    {"CreateEvent", sim::Service::CreateEvent},
    {"RegisterProtocolNotify", sim::Service::RegisterProtocolNotify},
    {"SignalEvent", sim::Service::SignalEvent},
    {"LocateHandle", sim::Service::LocateHandle},
    {"HandleProtocol", sim::Service::HandleProtocol}};
const std::map<std::string, sim::LegacyBiosService> kLegacyServices = {
    {"GetLegacyRegion", sim::LegacyBiosService::GetLegacyRegion},
    {"CopyLegacyRegion", sim::LegacyBiosService::CopyLegacyRegion}};

// The kinds of failure the simulator offers for each call.
std::vector<Kind> KindsOf(const std::string &call) {
  if (call == "HandleProtocol")
    return {Kind::Fail, Kind::NullInterface};
  if (call == "GetLegacyRegion")
    return {Kind::Fail, Kind::Misaligned, Kind::AboveOneMiB};
  return {Kind::Fail};
}

const std::string kStatus = Report("!EFI_ERROR (Status)");
const std::string kRegistration = "ASSERT Library/UefiLib/UefiLib.cpp(N): !EFI_ERROR (Status)\r\n";
const std::string kNull = Report("LegacyInterrupt != ((void *) 0)");
const std::string kMisaligned = Report("((UINTN) NewHandler & 0xF) == 0");
const std::string kAbove = Report("((UINTN) NewHandler + LegacyInterrupt->Length) <= 0x100000");

// Record k's HandleProtocol, GetLegacyRegion and CopyLegacyRegion are the
// (k + 1)th calls of each. LocateHandle runs R0, R1, none; R2, none; R3,
// none: a failure ends its notification, and what it left is taken by the
// next one, but nothing follows the last.
std::vector<Cell> Matrix() {
  std::vector<Cell> cells = {
      {"LocateProtocol", 1, Kind::Fail, EFI_DEVICE_ERROR, 0, kStatus},
      {"CreateEvent", 1, Kind::Fail, EFI_OUT_OF_RESOURCES, 0, kRegistration},
      {"RegisterProtocolNotify", 1, Kind::Fail, EFI_OUT_OF_RESOURCES, 0, kRegistration},
      // R0 and R1 wait for the signal of R2's publication.
      {"SignalEvent", 1, Kind::Fail, EFI_SUCCESS, kAll, ""},
  };
  for (unsigned position = 1; position <= 7; ++position)
    cells.push_back(
        {"LocateHandle", position, Kind::Fail, EFI_SUCCESS, position == 6 ? kAll & ~8u : kAll, ""});
  for (unsigned record = 0; record < 4; ++record) {
    const unsigned position = record + 1;
    const unsigned without = kAll & ~(1u << record);
    cells.push_back({"HandleProtocol", position, Kind::Fail, EFI_SUCCESS, without, kStatus});
    cells.push_back({"HandleProtocol", position, Kind::NullInterface, EFI_SUCCESS, without, kNull});
    cells.push_back({"GetLegacyRegion", position, Kind::Fail, EFI_SUCCESS, without, kStatus});
    cells.push_back(
        {"GetLegacyRegion", position, Kind::Misaligned, EFI_SUCCESS, without, kMisaligned});
    cells.push_back({"GetLegacyRegion", position, Kind::AboveOneMiB, EFI_SUCCESS, without, kAbove});
    cells.push_back({"CopyLegacyRegion", position, Kind::Fail, EFI_SUCCESS, without, kStatus});
  }
  return cells;
}

std::string Name(const Cell &cell) {
  static const char *const kKinds[] = {"fail", "nullInterface", "misalign", "above1MiB"};
  return std::string(cell.call) + "#" + std::to_string(cell.position) + " " +
         kKinds[static_cast<int>(cell.kind)];
}

class FaultMatrix : public InstallerTest {
protected:
  void Plan(const Cell &cell) {
    options = {};
    machine.reset();
    if (auto boot = kBootServices.find(cell.call); boot != kBootServices.end()) {
      options.bootServiceFaults = {{boot->second, cell.position,
                                    cell.kind == Kind::Fail ? EFI_DEVICE_ERROR : EFI_SUCCESS,
                                    cell.kind == Kind::NullInterface}};
    } else {
      const sim::LegacyBiosFaultKind kind =
          cell.kind == Kind::Misaligned    ? sim::LegacyBiosFaultKind::Misaligned
          : cell.kind == Kind::AboveOneMiB ? sim::LegacyBiosFaultKind::AboveOneMiB
                                           : sim::LegacyBiosFaultKind::Fail;
      options.legacyBiosFaults = {{kLegacyServices.at(cell.call), cell.position, kind}};
    }
  }

  // Publishes R0 and R1, starts the driver, publishes R2 and R3.
  EFI_STATUS Run() {
    for (size_t k = 0; k < 2; ++k)
      ids_[k] = Publish(kRecords[k].number, kRecords[k].length, static_cast<uint8_t>(0x10 * k));
    const EFI_STATUS status = Start();
    for (size_t k = 2; k < 4; ++k)
      ids_[k] = Publish(kRecords[k].number, kRecords[k].length, static_cast<uint8_t>(0x10 * k));
    return status;
  }

  // Each vector leads through the copies of its installed records, the
  // last installed first, to the vector the machine started with.
  void ExpectChains(unsigned installed) {
    for (uint64_t number : {0x08, 0x09, 0x1C}) {
      REAL_MODE_FAR_POINTER vector = Machine().Vector(number);
      for (size_t k = 4; k-- > 0;) {
        if (kRecords[k].number != number || (installed & (1u << k)) == 0)
          continue;
        ASSERT_EQ(vector, CopyVector(ids_[k])) << "vector " << number << ", record " << k;
        const auto copy = Machine().Producer().CopyBytes(ids_[k]);
        ASSERT_TRUE(copy.has_value());
        vector = {static_cast<UINT16>((*copy)[0] | (*copy)[1] << 8),
                  static_cast<UINT16>((*copy)[2] | (*copy)[3] << 8)};
      }
      EXPECT_EQ(vector, sim::Machine::InitialVector(static_cast<unsigned>(number)))
          << "vector " << number;
    }
    for (size_t k = 0; k < 4; ++k)
      EXPECT_EQ(Machine().Producer().CopyAddress(ids_[k]).has_value(), (installed >> k) & 1)
          << "record " << k;
  }

  // The (call, position) pairs the driver makes in a start-up without faults.
  std::set<std::pair<std::string, unsigned>> CallsMade() {
    std::set<std::pair<std::string, unsigned>> made;
    for (const auto &[name, service] : kBootServices) {
      const size_t calls = Machine().Firmware().Log().CallsOf(service).size();
      for (unsigned n = 1; n <= calls; ++n)
        made.insert({name, n});
    }
    std::map<sim::LegacyBiosService, unsigned> counts;
    for (const sim::LegacyBiosCall &call : Machine().LegacyBios()->Calls())
      ++counts[call.service];
    for (const auto &[name, service] : kLegacyServices) {
      for (unsigned n = 1; n <= counts[service]; ++n)
        made.insert({name, n});
    }
    return made;
  }

  RecordId ids_[4]{};
};

TEST_F(FaultMatrix, EveryCallFailsOnceAtEachPositionWithEachKind) {
  // Without faults: every record installed, nothing reported; and the
  // matrix holds a cell for every call made and every kind it can fail with.
  EXPECT_EQ(Run(), EFI_SUCCESS);
  EXPECT_EQ(Output(), "");
  ExpectChains(kAll);
  const std::vector<Cell> cells = Matrix();
  std::set<std::tuple<std::string, unsigned, Kind>> planned, due;
  for (const Cell &cell : cells)
    planned.insert({cell.call, cell.position, cell.kind});
  for (const auto &[call, position] : CallsMade()) {
    for (Kind kind : KindsOf(call))
      due.insert({call, position, kind});
  }
  EXPECT_EQ(planned, due);
  EXPECT_EQ(planned.size(), cells.size());

  for (const Cell &cell : cells) {
    SCOPED_TRACE(Name(cell));
    Plan(cell);
    EXPECT_EQ(Run(), cell.entry);
    EXPECT_EQ(Output(), cell.output);
    ExpectChains(cell.installed);
    ExpectVectorTableUnchangedBut({0x08, 0x09, 0x1C});
    ExpectCleanRun();
    if (cell.entry == EFI_SUCCESS)
      ExpectPageZeroOpenOnlyInsideNotifications();
    EXPECT_EQ(Machine().PageZeroEntry(), ClosedAfterUse());
  }
}

} // namespace
} // namespace test
