/*
 * Calls the patcher in-process on small PE images built in a scratch directory, and checks both
 * the files it leaves and the message it returns. Tests write their inputs through the fixture,
 * pass command-line style arguments to Run, then read files back and look at the fixture's known
 * offsets. A successful run may change only the setting's value and, where one is kept, the
 * checksum; a refused run returns status 2. Several tests also compare the whole directory
 * listing, so that a stray temporary file fails them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "PcdPatch.h"
#include "PeFixture.h"
#include "ScratchDirectory.h"

namespace test {
namespace {

namespace fs = std::filesystem;
using test::MakePeImage;
using test::PeFixtureOptions;

class PcdPatch : public test::ScratchDirectoryTest {
protected:
  std::string WriteImage(const std::vector<uint8_t> &bytes, const std::string &name = "in.efi") {
    return WriteFile(bytes, name);
  }
  static std::vector<uint8_t> Read(const std::string &path) { return ReadFile(path); }

  // The views only borrow the strings in arguments. That holds for this call, since even a braced
  // list at the call site lasts until the full expression ends.
  static pcdpatch::Outcome Run(const std::vector<std::string> &arguments) {
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    return pcdpatch::Run(views);
  }
};

// Assembles the four value bytes lowest first, so the bytes 00 00 00 80 read as 0x80000000. The
// top byte is cast before its shift because it would otherwise be shifted as a signed int, into
// the sign bit.
uint32_t ValueIn(const std::vector<uint8_t> &image) {
  return image[test::kValueOffset] | image[test::kValueOffset + 1] << 8 |
         image[test::kValueOffset + 2] << 16 |
         static_cast<uint32_t>(image[test::kValueOffset + 3]) << 24;
}

TEST_F(PcdPatch, WritesOnlyTheValueIntoACopy) {
  const auto original = MakePeImage();
  const auto in = WriteImage(original);
  const auto outcome = Run({"--set", "PcdDebugRuntimeLevel=0x80000000", in, "-o", Path("out.efi")});
  ASSERT_EQ(outcome.status, 0) << outcome.message;

  EXPECT_EQ(Read(in), original) << "the input is never changed";
  auto patched = Read(Path("out.efi"));
  EXPECT_EQ(ValueIn(patched), 0x80000000u);
  // Putting the original four bytes back lets one comparison cover the length and every other
  // byte. It works because the default image keeps no checksum, which would otherwise change along
  // with the value.
  for (size_t i = 0; i < 4; ++i)
    patched[test::kValueOffset + i] = original[test::kValueOffset + i];
  EXPECT_EQ(patched, original) << "nothing but the value differs";
  EXPECT_EQ(Listing(), (std::set<std::string>{"in.efi", "out.efi"})) << "no temporary left";
}

TEST_F(PcdPatch, TakesDecimalAndHexUpToTheSettingsWidth) {
  // 0 and 0xFFFFFFFF are the two ends of a 32-bit setting, and 2147483648 is 0x80000000 written in
  // decimal. The last case has a capital prefix and a lower-case digit.
  const struct {
    const char *value;
    uint32_t expected;
  } cases[] = {{"0", 0}, {"2147483648", 0x80000000u}, {"0xFFFFFFFF", 0xFFFFFFFFu}, {"0X1f", 0x1F}};
  // The starting value matches none of the expected ones, so a run that left the field alone could
  // not pass. Each case patches this same input and replaces the out.efi of the case before.
  const auto in = WriteImage(MakePeImage({.settingValue = 0x12345678}));
  for (const auto &c : cases) {
    const auto outcome =
        Run({"--set", std::string("PcdDebugRuntimeLevel=") + c.value, in, "-o", Path("out.efi")});
    ASSERT_EQ(outcome.status, 0) << c.value << ": " << outcome.message;
    EXPECT_EQ(ValueIn(Read(Path("out.efi"))), c.expected) << c.value;
  }
}

TEST_F(PcdPatch, KeepsASetChecksumTrueAndLeavesAnUnsetOneAlone) {
  // A nonzero field marks the checksum as kept, so the tool has to work it out again for the
  // patched bytes.
  const auto in = WriteImage(MakePeImage({.checkSum = 0x1234}));
  ASSERT_EQ(Run({"--set", "PcdDebugRuntimeLevel=0x80000000", in, "-o", Path("out.efi")}).status, 0);
  const auto patched = Read(Path("out.efi"));
  const uint32_t stored = patched[test::kCheckSumOffset] | patched[test::kCheckSumOffset + 1] << 8 |
                          patched[test::kCheckSumOffset + 2] << 16 |
                          static_cast<uint32_t>(patched[test::kCheckSumOffset + 3]) << 24;
  // The reference is computed from the patched image, not the input; the check after it shows that
  // the old number was not simply carried over.
  EXPECT_EQ(stored, test::ReferenceCheckSum(patched));
  EXPECT_NE(stored, 0x1234u);

  const auto unset = WriteImage(MakePeImage(), "unset.efi");
  ASSERT_EQ(Run({"--set", "PcdDebugRuntimeLevel=1", unset, "-o", Path("unset-out.efi")}).status, 0);
  EXPECT_EQ(Read(Path("unset-out.efi"))[test::kCheckSumOffset], 0) << "0 means no checksum is kept";
}

// Every refusal: status 2, one line naming the problem, no output file, the
// input untouched.
TEST_F(PcdPatch, RefusesWithOneLineAndWritesNothing) {
  // The valid image, for the cases where only the arguments or the output path are at fault.
  const auto good = WriteImage(MakePeImage());
  const auto pe32 = WriteImage(MakePeImage({.pe32Plus = false}), "pe32.efi");
  const auto bare = WriteImage(MakePeImage({.withSettings = false}), "bare.efi");
  const auto text = WriteImage(std::vector<uint8_t>(100, 'x'), "text.efi");
  const auto twice = WriteImage(MakePeImage({.recordCount = 2}), "twice.efi");
  // A damaged name with a line break and a terminal escape in it, on a
  // record that is refused for its width as well.
  const auto damagedName = WriteImage(
      MakePeImage({.settingName = "PcdDebu\n\x1b[2J", .settingWidth = 3}), "damaged.efi");
  // The value would lie on the checksum field, which is stored after it.
  const auto inHeaders = WriteImage(
      MakePeImage({.settingValue = 1, .recordOffset = test::kCheckSumOffset - 44}), "hdr.efi");
  const auto out = Path("out.efi");
  const std::string set = "PcdDebugRuntimeLevel=1";
  // A gigabyte that takes no disk: refused by its size, not read.
  const auto huge = WriteImage({}, "huge.efi");
  fs::resize_file(huge, uint64_t{1} << 30);
  // 0x10000000000000000 and 18446744073709551616 are both 2^64, one more than 64 bits hold: a
  // parser that wrapped would see 0 and accept them. 0x100000000 fits 64 bits but not the
  // setting's 32. The repeated --set is given once as two arguments and once with an equals sign,
  // and both spellings must count as the same option. The damaged record is wrong in name and
  // width, and the name is what must be reported.
  const struct {
    std::vector<std::string> arguments;
    const char *mentions;
  } cases[] = {
      {{"--set", set, huge, "-o", out}, "1073741824 bytes, more than a driver image holds"},
      {{"--set", set, "/dev/zero", "-o", out}, "a character device, not a regular file"},
      {{"--set", "PcdDebugRuntimeLevel=0x10000000000000000", good, "-o", out},
       "'0x10000000000000000' is out of range"},
      {{"--set", "PcdDebugRuntimeLevel=18446744073709551616", good, "-o", out}, "is out of range"},
      {{"--set", set, good, "-o", out, "-o", Path("b.efi")}, "-o given twice"},
      {{"--set", set, "--set=PcdDebugRuntimeLevel=2", good, "-o", out},
       "--set PcdDebugRuntimeLevel given twice"},
      {{"--set", set, text, "-o", out}, "not a PE image"},
      {{"--set", set, pe32, "-o", out}, "not a PE32+ image"},
      {{"--set", set, bare, "-o", out}, "no patchable settings"},
      {{"--set", set, Path("missing.efi"), "-o", out}, "cannot read"},
      {{"--set", set, dir_.string(), "-o", out}, "a directory, not a regular file"},
      {{"--set", "PcdDebugFixedLevel=1", good, "-o", out}, "unknown setting 'PcdDebugFixedLevel'"},
      {{"--set", "PcdDebugRuntimeLevel=0x100000000", good, "-o", out}, "out of range"},
      {{"--set", "PcdDebugRuntimeLevel=-1", good, "-o", out}, "not a decimal or 0x-hex number"},
      {{"--set", "PcdDebugRuntimeLevel=12x", good, "-o", out}, "not a decimal or 0x-hex number"},
      {{"--set", "PcdDebugRuntimeLevel=0x", good, "-o", out}, "not a decimal or 0x-hex number"},
      {{"--set", "PcdDebugRuntimeLevel", good, "-o", out}, "NAME=VALUE"},
      {{"--set", set, good}, "no output image"},
      {{"--set", set, good, "-o"}, "-o needs an argument"},
      {{good, "-o", out}, "nothing to set"},
      {{"--set", set, good, "-o", good}, "names the input image"},
      {{"--set", set, good, "-o", (dir_ / "." / "in.efi").string()}, "names the input image"},
      {{"--set", set, good, "--force", "-o", out}, "unknown option"},
      {{"--set", set, twice, "-o", out}, "two records carry the setting PcdDebugRuntimeLevel"},
      {{"--set", set, damagedName, "-o", out}, "carries a name that is not a setting's"},
      {{"--set", set, inHeaders, "-o", out}, "overlaps the PE headers"},
      {{"--set", set, good, "-o", Path("no-such-dir/out.efi")}, "cannot write"},
  };
  for (const auto &c : cases) {
    const auto outcome = Run(c.arguments);
    EXPECT_EQ(outcome.status, 2) << c.mentions;
    EXPECT_NE(outcome.message.find(c.mentions), std::string::npos) << outcome.message;
    // Matters most for the damaged name, whose line break must not reach the message as it is.
    EXPECT_EQ(outcome.message.find('\n'), std::string::npos) << outcome.message;
    EXPECT_TRUE(outcome.message.starts_with("pcd-patch: ")) << outcome.message;
    // All cases share one scratch directory, so an out.efi left by one case would fail the later
    // ones as well.
    EXPECT_FALSE(fs::exists(out)) << c.mentions;
  }
  // Checked once after all cases, among them the two that name this input as the output, one of
  // them through a "." in the path.
  EXPECT_EQ(Read(good), MakePeImage());
}

// What already sits at the output's name is replaced only when it is a
// regular file; anything else stays as it was, and so does what a link
// there points at.
TEST_F(PcdPatch, ReplacesOnlyARegularFileAtTheOutput) {
  const auto in = WriteImage(MakePeImage());
  const std::string set = "PcdDebugRuntimeLevel=1";
  const std::vector<uint8_t> other = {'k', 'e', 'e', 'p'};
  const auto target = WriteImage(other, "target.bin");
  fs::create_symlink(target, Path("link.efi"));
  // Opening a FIFO for writing normally blocks until a reader appears, and there is none here, so
  // a tool that opened the output before checking its type could hang this test.
  ASSERT_EQ(mkfifo(Path("fifo.efi").c_str(), 0600), 0);
  fs::create_directory(Path("dir.efi"));
  for (const char *name : {"link.efi", "fifo.efi", "dir.efi"}) {
    // symlink_status looks at the name itself. Following the link would report the type of
    // target.bin, and a link replaced by a regular file would go unnoticed.
    const auto type = fs::symlink_status(Path(name)).type();
    const auto outcome = Run({"--set", set, in, "-o", Path(name)});
    EXPECT_EQ(outcome.status, 2) << name;
    EXPECT_NE(outcome.message.find("is not a regular file"), std::string::npos) << outcome.message;
    EXPECT_EQ(fs::symlink_status(Path(name)).type(), type) << name;
  }
  // The link's own type says nothing about its target, so the bytes behind it are compared
  // separately.
  EXPECT_EQ(Read(target), other);

  // The old file holds just four bytes, so reading the value at its offset afterwards depends on
  // the whole image having taken their place.
  WriteImage(other, "old.efi");
  ASSERT_EQ(Run({"--set", set, in, "-o", Path("old.efi")}).status, 0);
  EXPECT_EQ(ValueIn(Read(Path("old.efi"))), 1u);
  EXPECT_EQ(Listing(), (std::set<std::string>{"in.efi", "target.bin", "link.efi", "fifo.efi",
                                              "dir.efi", "old.efi"}));
}

// Files beside the output whose names a fixed temporary name could take,
// and a link planted there at the input, are never written through.
TEST_F(PcdPatch, NeverWritesThroughNamesBesideTheOutput) {
  const auto original = MakePeImage();
  // The input itself bears a likely temporary name and both links lead to it, so a write through
  // any of the three names would show up as a change to the input.
  const auto in = WriteImage(original, "out.efi.pcd-patch.tmp");
  fs::create_symlink(in, Path(".out.efi.tmp"));
  fs::create_symlink(in, Path("out.efi.tmp"));
  ASSERT_EQ(Run({"--set", "PcdDebugRuntimeLevel=7", in, "-o", Path("out.efi")}).status, 0);
  EXPECT_EQ(Read(in), original);
  EXPECT_EQ(ValueIn(Read(Path("out.efi"))), 7u);
  // The three neighbours must still be there, with out.efi as the only addition.
  EXPECT_EQ(Listing(), (std::set<std::string>{"out.efi.pcd-patch.tmp", ".out.efi.tmp",
                                              "out.efi.tmp", "out.efi"}));
}

// The limit follows the width stored in the image's record, not the four bytes the setting has by
// default: with one byte, 0xFF is the largest value that fits and 0x100 the first that does not.
TEST_F(PcdPatch, RefusesARecordOfAnotherWidthBeyondItsRange) {
  const auto in = WriteImage(MakePeImage({.settingWidth = 1}));
  EXPECT_EQ(Run({"--set", "PcdDebugRuntimeLevel=0xFF", in, "-o", Path("a.efi")}).status, 0);
  const auto outcome = Run({"--set", "PcdDebugRuntimeLevel=0x100", in, "-o", Path("b.efi")});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_NE(outcome.message.find("at most 0xff"), std::string::npos) << outcome.message;
}

} // namespace
} // namespace test
