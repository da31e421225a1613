// pcd-patch on an input image of any bytes, run as a user would run it,
// in a folder of its own: the result is a one-line refusal (status 2) or
// success, and then the output is a PE32+ image that reads back with the
// value set, a true checksum, and no other byte changed. The input is
// never changed and nothing but the output appears in the folder.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "PatchableSettings.h"
#include "PcdPatch.h"
#include "PeImage.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSetting = "PcdDebugRuntimeLevel";
constexpr uint32_t kValue = 0x80000000;

[[noreturn]] void Finding(const std::string &what) {
  std::fprintf(stderr, "pcd-patch fuzzer: %s\n", what.c_str());
  std::abort();
}

const fs::path &Folder() {
  static const fs::path folder = [] {
    // In memory where the system has a memory file system: every input
    // writes, renames and removes files, which on a disk cost the kernel
    // five times what the tool itself costs.
    std::error_code error;
    const fs::path base =
        fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path path = base / ("pcd-patch-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(path);
    return path;
  }();
  return folder;
}

// In one read: a stream iterator takes a call per byte.
std::vector<uint8_t> Contents(const fs::path &path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<uint8_t> bytes(in ? static_cast<size_t>(in.tellg()) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in)
    Finding("cannot read " + path.string());
  return bytes;
}

// The file offset of the optional header's CheckSum field.
size_t CheckSumOffset(const std::vector<uint8_t> &bytes) {
  return pe::Read32(bytes, 0x3C) + 24 + 64;
}

void CheckOutput(const std::vector<uint8_t> &input, const std::vector<uint8_t> &output) {
  if (output.size() != input.size())
    Finding("output of another size than the input");
  const pe::Image image(output);
  const auto settings = pcdpatch::FindPatchableSettings(image);
  if (!settings)
    Finding("output has no settings");
  std::vector<bool> mayDiffer(output.size(), false);
  bool found = false;
  for (const pcdpatch::PatchableSetting &setting : *settings) {
    if (setting.name != kSetting)
      continue;
    found = true;
    if (setting.value != kValue)
      Finding("the setting reads back as another value");
    for (size_t i = 0; i < setting.width; ++i)
      mayDiffer[setting.valueOffset + i] = true;
  }
  if (!found)
    Finding("output lacks the setting it was patched with");
  if (image.CheckSum() != 0 && image.CheckSum() != image.ComputeCheckSum())
    Finding("a set checksum is no longer true");
  for (size_t i = 0; i < 4; ++i)
    mayDiffer[CheckSumOffset(output) + i] = true;
  for (size_t i = 0; i < output.size(); ++i) {
    if (output[i] != input[i] && !mayDiffer[i])
      Finding("byte " + std::to_string(i) + " changed outside the value and the checksum");
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::vector<uint8_t> input(data, data + size);
  const fs::path in = Folder() / "in.efi";
  const fs::path out = Folder() / "out.efi";
  fs::remove(out);
  std::ofstream(in, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));

  const std::string set = std::string(kSetting) + "=" + std::to_string(kValue);
  const std::string inName = in.string();
  const std::string outName = out.string();
  const std::string_view arguments[] = {"--set", set, inName, "-o", outName};
  const pcdpatch::Outcome outcome = pcdpatch::Run(arguments);

  if (outcome.status != pcdpatch::kExitSuccess && outcome.status != pcdpatch::kExitRefused)
    Finding("exit status " + std::to_string(outcome.status));
  if (outcome.message.empty() || outcome.message.find('\n') != std::string::npos)
    Finding("not a one-line message: " + outcome.message);
  if (Contents(in) != input)
    Finding("the input changed");
  size_t files = 0;
  for (const fs::directory_entry &entry : fs::directory_iterator(Folder())) {
    (void)entry;
    ++files;
  }
  const bool wrote = fs::exists(out);
  if (wrote != (outcome.status == pcdpatch::kExitSuccess) || files != 1u + wrote)
    Finding("files beside the input other than one output of a success");
  if (wrote)
    CheckOutput(input, Contents(out));
  // Kept in memory no longer than the input: libFuzzer may end without
  // running exit handlers, so only its last input and the folder remain.
  fs::remove(in);
  fs::remove(out);
  return 0;
}
