// A fresh directory for each test, named after it and the process under
// the system's temporary directory and removed afterwards, with the file
// helpers the tool tests need. The process id keeps apart the same test
// run at once by two builds (./test runs the host and the sanitizer suites
// side by side).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace test {

class ScratchDirectoryTest : public ::testing::Test {
protected:
  void SetUp() override {
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ =
        std::filesystem::temp_directory_path() / (std::string(test->test_suite_name()) + "-" +
                                                  test->name() + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string &name) const { return (dir_ / name).string(); }

  // Writes `bytes` to the file `name` in the directory; returns its path.
  std::string WriteFile(const std::vector<uint8_t> &bytes, const std::string &name) const {
    std::ofstream out(Path(name), std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return Path(name);
  }

  static std::vector<uint8_t> ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // The names in the directory.
  std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir_))
      names.insert(entry.path().filename().string());
    return names;
  }

  std::filesystem::path dir_;
};

} // namespace test
