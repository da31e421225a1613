// Records that fail a check, and firmware services that fail for one record:
// each is reported with its check's text and skipped, the vector table keeps
// its entry, and the notification goes on to install the next record.
#include "InstallerFixture.h"

namespace test {
namespace {

// One record the installer must turn down, with the check texts it reports, in the order they
// appear on the serial line.
struct Refusal {
  const char *name;
  sim::HookRecordDescription description;
  std::vector<std::string> reports;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const Refusal &c, std::ostream *out) {
  *out << c.name;
}

class RefusedRecord : public InstallerTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedRecord, IsReportedAndLeftAlone) {
  sim::HookRecordDescription description = GetParam().description;
  // RecordOf leaves the image empty, so each case gets a real 0x40-byte one here and only the
  // described fields are wrong.
  if (description.image.empty())
    description.image = sim::SampleHandlerImage(0x40, 0x30);
  // The bad record is published first, so installing the good one shows that the loop went on past
  // it.
  const RecordId bad = Machine().Producer().PublishNew(description);
  const RecordId good = Publish(0x09, 0x40);

  EXPECT_EQ(Start(), EFI_SUCCESS);
  std::string expected;
  for (const std::string &text : GetParam().reports)
    expected += Report(text);
  // Exact equality also proves that the good record reports nothing and that no further check
  // fired.
  EXPECT_EQ(Output(), expected);
  // The link must not be written before the checks have passed, or a refused image would already
  // be altered.
  EXPECT_EQ(Machine().Producer().Image(bad), Machine().Producer().OriginalImage(bad));
  EXPECT_FALSE(Machine().Producer().CopyAddress(bad).has_value());
  // The single block belongs to the good record.
  EXPECT_EQ(Machine().LegacyBios()->Blocks().size(), 1u);
  EXPECT_EQ(Machine().Vector(0x09), CopyVector(good));
  // This also catches a truncated number: 0x100000001 cut to 32 bits would have changed vector 1.
  ExpectVectorTableUnchangedBut({0x09});
  ExpectPageZeroOpenOnlyInsideNotifications();
  ExpectCleanRun();
}

// An unset `length` differs from 0: the case "Empty" passes a real zero, while unset lengths are
// expected to draw no length report.
sim::HookRecordDescription RecordOf(uint64_t number, std::optional<uint64_t> length,
                                    bool nullHandler = false) {
  return {number, {}, length, nullHandler};
}

// The limits are tested at the first value refused: 0x20 where 0x1F passes, 0x20000 where 0x1FFFF
// passes, and 4 where 5 passes. 0x100000040 would pass as 0x40 if only its low 32 bits were
// compared. "EverythingWrong" shows that a failed check does not stop the later ones; its length
// exceeds 4, so that check stays silent.
INSTANTIATE_TEST_SUITE_P(
    Installer, RefusedRecord,
    ::testing::Values(
        Refusal{"VectorAboveTheLowVectors", RecordOf(0x20, {}), {"LegacyInterrupt->Number < 0x20"}},
        // All 64 bits are tested: this is not vector 1.
        Refusal{
            "VectorWithHighBits", RecordOf(0x100000001ULL, {}), {"LegacyInterrupt->Number < 0x20"}},
        Refusal{
            "NullHandler", RecordOf(0x08, {}, true), {"LegacyInterrupt->Handler != ((void *) 0)"}},
        Refusal{"LengthOf128KiB", RecordOf(0x08, 0x20000), {"LegacyInterrupt->Length < 0x20000"}},
        Refusal{"LengthWithHighBits",
                RecordOf(0x08, 0x100000040ULL),
                {"LegacyInterrupt->Length < 0x20000"}},
        Refusal{"OnlyTheLink", RecordOf(0x08, 4), {"LegacyInterrupt->Length > 4"}},
        Refusal{"Empty", RecordOf(0x08, 0), {"LegacyInterrupt->Length > 4"}},
        Refusal{"EverythingWrong",
                RecordOf(0x20, 0x20000, true),
                {"LegacyInterrupt->Number < 0x20", "LegacyInterrupt->Handler != ((void *) 0)",
                 "LegacyInterrupt->Length < 0x20000"}}),
    [](const auto &info) { return std::string(info.param.name); });

// One service failure and the single report it must cause. Each case sets just one of the two
// faults.
struct Failure {
  const char *name;
  std::optional<sim::BootServiceFault> bootFault;
  std::optional<sim::LegacyBiosFault> biosFault;
  std::string report;
};

void PrintTo(const Failure &c, std::ostream *out) {
  *out << c.name;
}

class FailedService : public InstallerTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(FailedService, SkipsTheRecordAndGoesOn) {
  const Failure &c = GetParam();
  // The faults must be in `options` before the first Publish, which builds the machine from them.
  if (c.bootFault)
    options.bootServiceFaults = {*c.bootFault};
  if (c.biosFault)
    options.legacyBiosFaults = {*c.biosFault};
  // Each fault hits the first call of its service, so the record published first is the one that
  // suffers.
  const RecordId bad = Publish(0x08, 0x40, 0x30);
  const RecordId good = Publish(0x09, 0x40);

  EXPECT_EQ(Start(), EFI_SUCCESS);
  EXPECT_EQ(Output(), Report(c.report));
  // Nothing went into an unusable block and vector 8 was not touched.
  EXPECT_FALSE(Machine().Producer().CopyAddress(bad).has_value());
  // Blocks are not counted here, since a case that fails after GetLegacyRegion may already have
  // one. The bad record's image is not compared either: the link goes in before the copy, so a
  // failed copy leaves it altered.
  ASSERT_EQ(Machine().LegacyBios()->Copies().size(), 1u);
  EXPECT_EQ(Machine().Vector(0x09), CopyVector(good));
  EXPECT_EQ(Machine().Producer().CopyBytes(good), Machine().Producer().Image(good));
  ExpectVectorTableUnchangedBut({0x09});
  ExpectPageZeroOpenOnlyInsideNotifications();
  ExpectCleanRun();
}

using sim::LegacyBiosFaultKind;
using sim::LegacyBiosService;

// "HandleProtocolGivesNull" returns success with a null pointer, so only the pointer check can
// catch it. Three cases share the text "!EFI_ERROR (Status)", so there the report alone does not
// tell which service failed. The upper bound is inclusive: a 0x40-byte block at 0xFFFC0 ends at
// 0x100000 and would pass.
INSTANTIATE_TEST_SUITE_P(
    Installer, FailedService,
    ::testing::Values(
        Failure{"HandleProtocolFails",
                sim::BootServiceFault{sim::Service::HandleProtocol, 1, EFI_DEVICE_ERROR},
                {},
                "!EFI_ERROR (Status)"},
        Failure{"HandleProtocolGivesNull",
                sim::BootServiceFault{sim::Service::HandleProtocol, 1, EFI_SUCCESS, true},
                {},
                "LegacyInterrupt != ((void *) 0)"},
        Failure{"GetLegacyRegionFails",
                {},
                sim::LegacyBiosFault{LegacyBiosService::GetLegacyRegion, 1,
                                     LegacyBiosFaultKind::Fail, EFI_OUT_OF_RESOURCES},
                "!EFI_ERROR (Status)"},
        Failure{"MisalignedBlock",
                {},
                sim::LegacyBiosFault{LegacyBiosService::GetLegacyRegion, 1,
                                     LegacyBiosFaultKind::Misaligned},
                "((UINTN) NewHandler & 0xF) == 0"},
        Failure{"BlockEndsAboveOneMiB",
                {},
                sim::LegacyBiosFault{LegacyBiosService::GetLegacyRegion, 1,
                                     LegacyBiosFaultKind::AboveOneMiB},
                "((UINTN) NewHandler + LegacyInterrupt->Length) <= 0x100000"},
        Failure{"CopyFails",
                {},
                sim::LegacyBiosFault{LegacyBiosService::CopyLegacyRegion, 1,
                                     LegacyBiosFaultKind::Fail, EFI_DEVICE_ERROR},
                "!EFI_ERROR (Status)"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace test
