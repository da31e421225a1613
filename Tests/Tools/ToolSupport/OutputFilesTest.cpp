// Outputs are whole or absent, never an input, never each other: what a
// tool writes goes into temporaries beside each output, renamed only when
// every one of them is complete.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "FileSizeLimit.h"
#include "OutputFiles.h"
#include "ScratchDirectory.h"

namespace test {
namespace {

namespace fs = std::filesystem;
using toolfile::NamedFile;
using toolfile::OutputFiles;

// The fixture adds only a text-to-bytes helper, so that the tests can compare whole file contents
// as vectors.
class OutputFilesTest : public ScratchDirectoryTest {
protected:
  static std::vector<uint8_t> Bytes(const std::string &text) { return {text.begin(), text.end()}; }
};

TEST_F(OutputFilesTest, ReplaceTheirNamesOnlyWhenAllAreComplete) {
  // One output exists beforehand and the other does not, so a single Commit has to both replace a
  // file and create one.
  const std::string old = WriteFile(Bytes("old"), "a.out");
  {
    const NamedFile outputs[] = {{"--a", old}, {"--b", Path("b.out")}};
    OutputFiles files({}, outputs);
    // The index follows the order of the outputs array: 0 is a.out, 1 is b.out. One output is
    // given as a whole buffer and the other through a stream, and both must wait for the same
    // Commit.
    files.Write(0, Bytes("new a"));
    files.Stream(1) << "new b";
    EXPECT_EQ(ReadFile(old), Bytes("old")) << "nothing replaced before Commit";
    EXPECT_FALSE(fs::exists(Path("b.out")));
    files.Commit();
  }
  EXPECT_EQ(ReadFile(old), Bytes("new a"));
  EXPECT_EQ(ReadFile(Path("b.out")), Bytes("new b"));
  // The whole listing is compared after the block has ended, so a leftover would show whatever its
  // name.
  EXPECT_EQ(Listing(), (std::set<std::string>{"a.out", "b.out"})) << "no temporary left";

  {
    const NamedFile outputs[] = {{"--a", old}};
    OutputFiles abandoned({}, outputs);
    // The scope ends without a Commit, which leaves it to the destructor to discard what was
    // written.
    abandoned.Write(0, Bytes("never"));
  }
  EXPECT_EQ(ReadFile(old), Bytes("new a")) << "an output not committed replaces nothing";
  EXPECT_EQ(Listing(), (std::set<std::string>{"a.out", "b.out"}));
}

// Each refusal comes before any file is created, and names what it is about.
TEST_F(OutputFilesTest, NeverNameAnInputOrEachOtherOrANonRegularFile) {
  const std::string in = WriteFile(Bytes("input"), "in.bin");
  fs::create_symlink(in, Path("link.bin"));
  // A hard link shares no path with in.bin, so comparing resolved names cannot find this clash;
  // the identity of the file itself has to be compared.
  fs::create_hard_link(in, Path("hard.bin"));
  fs::create_directory(Path("sub"));
  // This link leads back to the scratch directory, so here/o.bin and o.bin are one file. Neither
  // exists yet, so there is no file identity to compare, only the folder and the name.
  fs::create_directory_symlink(dir_, Path("here"));
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  fs::create_symlink(Path("gone"), Path("dangling"));
  // Taken once all the fixtures exist, so that any difference after a case is something the
  // refused constructor left behind.
  const std::set<std::string> before = Listing();
  const NamedFile input{"the input", in};
  // Each message is a fragment looked for in the refusal. One row of a kind spells out more of the
  // wording and the others only its start.
  const struct {
    std::vector<std::string> outputs;
    std::string message;
  } table[] = {
      {{in}, "names the input (" + in + "); an input is never replaced"},
      {{(dir_ / "." / "in.bin").string()}, "names the input"},
      {{(dir_ / "sub" / ".." / "in.bin").string()}, "names the input"},
      {{Path("link.bin")}, "names the input"},
      {{Path("hard.bin")}, "names the input"},
      {{Path("o.bin"), Path("o.bin")}, "name one file; each output needs its own"},
      {{Path("o.bin"), (dir_ / "here" / "o.bin").string()}, "name one file"},
      {{Path("o.bin"), (dir_ / "sub" / ".." / "o.bin").string()}, "name one file"},
      {{Path("sub")}, "is not a regular file (a directory); it is not replaced"},
      {{Path("fifo")}, "is not a regular file (a FIFO)"},
      {{"/dev/null"}, "is not a regular file (a character device)"},
      {{Path("dangling")}, "is not a regular file (a symbolic link)"},
      {{Path("o.bin"), Path("no-such-folder/o.bin")},
       "cannot write " + Path("no-such-folder/o.bin")},
  };
  for (const auto &c : table) {
    std::vector<NamedFile> outputs;
    for (const std::string &path : c.outputs)
      outputs.push_back({"--out" + std::to_string(outputs.size()), path});
    try {
      // The refusal must come from the constructor: nothing is written or committed here, and
      // reaching the next line is the failure.
      OutputFiles files(std::span(&input, 1), outputs);
      ADD_FAILURE() << c.outputs.back() << " was taken as an output";
    } catch (const toolfile::OutputRefused &refusal) {
      EXPECT_NE(std::string(refusal.what()).find(c.message), std::string::npos) << refusal.what();
    }
    EXPECT_EQ(Listing(), before) << c.message;
    EXPECT_EQ(ReadFile(in), Bytes("input"));
  }
}

// A write that fails (here a file size limit, as a full disk would) fails
// the whole set: the output that was written stays as it was before.
TEST_F(OutputFilesTest, AFailedWriteReplacesNone) {
  const std::string first = WriteFile(Bytes("kept"), "first.out");
  {
    const NamedFile outputs[] = {{"--first", first}, {"--second", Path("second.out")}};
    OutputFiles files({}, outputs);
    // Set after the outputs are opened and declared after them, so it is destroyed before they
    // are.
    const FileSizeLimit limit(4096);
    files.Write(0, Bytes("small enough"));
    // One MiB is 256 times the limit of 4096 bytes, while the first output's 12 bytes fit. The
    // call stands outside the try block, so the test also requires that the error is held back
    // until Commit.
    files.Write(1, std::vector<uint8_t>(1 << 20, 0x5A));
    try {
      files.Commit();
      ADD_FAILURE() << "a write past the limit was taken as complete";
    } catch (const toolfile::WriteFailed &failure) {
      // The whole text is compared, so the message must give the output's own path and not that of
      // its temporary.
      EXPECT_EQ(std::string(failure.what()),
                "cannot write " + Path("second.out") + " (File too large)");
    }
  }
  EXPECT_EQ(ReadFile(first), Bytes("kept"));
  EXPECT_EQ(Listing(), (std::set<std::string>{"first.out"})) << "no temporary left";
}

} // namespace
} // namespace test
