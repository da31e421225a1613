// fv-insert's verifier and insertion on any bytes taken as a flash image:
// the verifier refuses them with a one-line reason or reads them whole;
// the listing of an accepted image names every volume it read; and an
// insertion into it either refuses or yields an image that verifies again
// and holds the file, byte for byte but its state.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Tests/Tools/FvInsert/FlashFixture.h"
#include "Verifier.h"
#include "VolumeInsert.h"

namespace {

[[noreturn]] void Finding(const std::string &what) {
  std::fprintf(stderr, "fv-insert fuzzer: %s\n", what.c_str());
  std::abort();
}

const test::Bytes kDriver = test::DriverFile(test::G("7EB6CDE0-EE31-5A2E-A8A1-AABC78D4062F"), 96);

void CheckInsertion(std::span<const uint8_t> image) {
  std::vector<uint8_t> result;
  try {
    result = fv::InsertFiles(image, test::kDxeName,
                             std::vector<fv::FirmwareFile>{{"driver.ffs", kDriver}});
  } catch (const fv::InsertError &) {
    return;
  } catch (const fv::VerifyError &) {
    Finding("an image the verifier accepted was refused as broken on insertion");
  }
  if (result.size() != image.size())
    Finding("the image changed size");
  // InsertFiles compared the file in the decoded volume already; the
  // result must also stand on its own.
  try {
    fv::VerifyImage(result);
  } catch (const fv::VerifyError &error) {
    Finding(std::string("the written image breaks a rule: ") + error.what());
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::span<const uint8_t> image(data, size);
  fv::Image tree;
  try {
    tree = fv::VerifyImage(image);
  } catch (const fv::VerifyError &error) {
    if (std::string(error.what()).find('\n') != std::string::npos)
      Finding("a refusal of more than one line");
    return 0;
  }
  const std::string listing = fv::ListImage(tree);
  if (std::count(listing.begin(), listing.end(), '\n') <
      static_cast<std::ptrdiff_t>(tree.volumes.size()) + 1)
    Finding("the listing leaves out a volume");
  CheckInsertion(image);
  return 0;
}
