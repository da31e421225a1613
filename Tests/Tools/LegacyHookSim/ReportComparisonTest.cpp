// --compare's comparison on reports that differ where the test says: each
// difference of a common field by its key path with both values, an
// element one list lacks as "absent", and nothing for the fields the
// firmware report leaves out.
#include <gtest/gtest.h>

#include "Tools/LegacyHookSim/Qemu/ReportComparison.h"

namespace test {
namespace {

using lhs::Json;

const Json kSimulator = Json::parse(R"({
  "status": "EFI_SUCCESS",
  "steps": [{"name": "LocateProtocol"}],
  "ivt": [{"vector": 28, "segment": "0xE000", "offset": "0x0004"}],
  "invocations": [{"path": ["E000:0004", "F000:0170"], "end": "original", "instructions": 11}]
})");

std::vector<std::string> Texts(const Json &simulator, const Json &firmware) {
  std::vector<std::string> texts;
  for (const lhs::ReportDifference &difference : lhs::CompareReports(simulator, firmware))
    texts.push_back(lhs::DifferenceText(difference));
  return texts;
}

TEST(ReportComparison, EqualCommonFieldsAgreeWhateverTheFirmwareLeavesOut) {
  Json firmware = kSimulator;
  firmware.erase("steps");
  firmware["invocations"][0].erase("instructions");
  EXPECT_TRUE(lhs::CompareReports(kSimulator, firmware).empty());
}

TEST(ReportComparison, NamesEachDifferenceByItsPathWithBothValues) {
  Json firmware = kSimulator;
  firmware["ivt"][0]["segment"] = "0x8F01";
  EXPECT_EQ(Texts(kSimulator, firmware),
            (std::vector<std::string>{R"(ivt[0].segment: simulator "0xE000", firmware "0x8F01")"}));
}

TEST(ReportComparison, AnElementOneListLacksIsAbsentThere) {
  Json firmware = kSimulator;
  firmware["invocations"][0]["path"] = Json::array({"E000:0004"});
  firmware["invocations"][0]["end"] = "return";
  firmware["ivt"].push_back({{"vector", 29}, {"segment", "0xF000"}, {"offset", "0x0174"}});
  EXPECT_EQ(
      Texts(kSimulator, firmware),
      (std::vector<std::string>{
          R"(invocations[0].end: simulator "original", firmware "return")",
          R"(invocations[0].path[1]: simulator "F000:0170", firmware absent)",
          R"(ivt[1]: simulator absent, firmware {"offset":"0x0174","segment":"0xF000","vector":29})"}));
}

TEST(ReportComparison, AValueOfAnotherKindDiffers) {
  Json firmware = kSimulator;
  firmware["status"] = nullptr;
  EXPECT_EQ(Texts(kSimulator, firmware),
            (std::vector<std::string>{R"(status: simulator "EFI_SUCCESS", firmware null)"}));
}

} // namespace
} // namespace test
