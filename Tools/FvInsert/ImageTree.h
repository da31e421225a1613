// A flash image as the verifier read it: its volumes, their files and the
// files' sections, down through compressed sections and the volumes that
// sections carry. Offsets are from the start of the buffer that holds the
// item: the image, a volume image section's data or a decoded LZMA stream.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FvLayout.h"

namespace fv {

struct Volume;

struct Section {
  uint64_t offset = 0;
  uint64_t size = 0; // header included
  uint64_t headerSize = 0;
  uint8_t type = 0;
  // A GUID-defined section: its encoding and where its data starts.
  std::optional<Guid> definition;
  uint16_t dataOffset = 0;
  // An LZMA section: the decoded stream and the sections in it.
  std::vector<uint8_t> decoded;
  std::vector<Section> sections;
  // A volume image section: the volume in its data.
  std::vector<Volume> volumes;
  std::string userInterface; // a user-interface section's name
};

struct File {
  uint64_t offset = 0; // from the volume's start
  uint64_t size = 0;   // header included
  uint64_t headerSize = 0;
  Guid name{};
  uint8_t type = 0;
  uint8_t attributes = 0;
  uint8_t state = 0; // the highest state bit, whatever the polarity
  std::vector<Section> sections;
  std::string userInterface; // from its user-interface section, if any
};

struct Volume {
  uint64_t offset = 0;
  uint64_t length = 0;
  uint64_t headerLength = 0;
  Guid fileSystem{};
  std::optional<Guid> name; // from the extended header
  bool erasePolarity = false;
  bool hasFileSystem = false; // a file system this tool reads
  uint32_t alignment = 1;     // what the volume's attributes promise
  std::vector<File> files;
  uint64_t freeOffset = 0; // where the free space starts, from the volume's start
};

struct Image {
  std::vector<Volume> volumes;
};

} // namespace fv
