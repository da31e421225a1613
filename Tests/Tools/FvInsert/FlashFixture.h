// A small flash image shaped like OVMF's: a main volume whose one file
// holds an LZMA section, in it a volume image section with a named DXE
// volume of one driver and free space; then a second volume. Each layer is
// written here with its own arithmetic, and a test may break any field of
// any layer before the layers above it are made, so that a checksum the
// test breaks stays broken.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FvLayout.h"
#include "Lzma.h"

namespace test {

using Bytes = std::vector<uint8_t>;

inline void Put(Bytes &bytes, size_t at, uint64_t value, size_t count) {
  for (size_t i = 0; i < count; ++i)
    bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

inline fv::Guid G(const char *text) {
  return *fv::ParseGuid(text);
}

inline const fv::Guid kDxeName = G("7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1");
inline const fv::Guid kPeiName = G("6938079B-B503-4E3D-9D24-B28337A25806");
inline const fv::Guid kMainName = G("48DB5E17-707C-472D-91CD-1613E7EF51B0");
inline const fv::Guid kHolderName = G("9E21FD93-9C72-4C15-8C4B-E77F1DB2D792");
inline const fv::Guid kResidentDriver = G("11111111-2222-3333-4444-555555555555");
// The files the tests insert: a driver, and the provider it depends on.
inline const fv::Guid kDriverName = G("7EB6CDE0-EE31-5A2E-A8A1-AABC78D4062F");
inline const fv::Guid kProvider = G("BFB5A35D-724E-523D-BB24-F47BD6A1CE95");

// A section: 24-bit size (header included), type, data.
inline Bytes MakeSection(uint8_t type, const Bytes &data) {
  Bytes section(4);
  Put(section, 0, 4 + data.size(), 3);
  section[3] = type;
  section.insert(section.end(), data.begin(), data.end());
  return section;
}

// A file as a build writes it (erased state 0): state 0x07, checksum 0xAA
// unless `attributes` has the checksum bit. `polarity` writes the state as
// a volume of that erased state stores it.
inline Bytes MakeFile(const fv::Guid &name, uint8_t type, const std::vector<Bytes> &sections,
                      uint8_t attributes = 0, bool polarity = false) {
  Bytes file(24);
  std::copy(name.begin(), name.end(), file.begin());
  file[18] = type;
  file[19] = attributes;
  for (const auto &section : sections) {
    while (file.size() % 4 != 0)
      file.push_back(0);
    file.insert(file.end(), section.begin(), section.end());
  }
  Put(file, 20, file.size(), 3);
  uint8_t sum = 0;
  for (size_t i = 0; i < 24; ++i)
    sum = static_cast<uint8_t>(sum + file[i]);
  file[16] = static_cast<uint8_t>(-sum);
  uint8_t data = 0;
  for (size_t i = 24; i < file.size(); ++i)
    data = static_cast<uint8_t>(data + file[i]);
  file[17] = (attributes & 0x40) ? static_cast<uint8_t>(-data) : 0xAA;
  file[23] = polarity ? 0xF8 : 0x07;
  return file;
}

inline Bytes DriverFile(const fv::Guid &name, size_t imageBytes = 200) {
  Bytes image(imageBytes);
  for (size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<uint8_t>(i * 7);
  return MakeFile(name, 0x07, {MakeSection(0x13, {0x06, 0x08}), MakeSection(0x10, image)});
}

// A volume of `length` bytes, erased to 0xFF, with an extended header
// naming it (carried in a pad file, as volume builders place it) and
// `files` from 8-byte boundaries after it.
inline Bytes MakeVolume(const fv::Guid &name, size_t length, const std::vector<Bytes> &files,
                        uint32_t alignmentBits = 16) {
  Bytes volume(length, 0xFF);
  std::fill(volume.begin(), volume.begin() + 0x48, 0);
  std::copy(fv::kFileSystem2.begin(), fv::kFileSystem2.end(), volume.begin() + 16);
  Put(volume, 32, length, 8);
  Put(volume, 40, 0x4856465F, 4);
  Put(volume, 44, 0x0000FEFF | (alignmentBits << 16), 4); // erase polarity 1, alignment 2^bits
  Put(volume, 48, 0x48, 2);
  Put(volume, 52, 0x60, 2); // the extended header, in the pad file's data
  volume[55] = 2;
  Put(volume, 56, length / 0x1000, 4);
  Put(volume, 60, 0x1000, 4);
  uint16_t sum = 0;
  for (size_t i = 0; i < 0x48; i += 2)
    sum = static_cast<uint16_t>(sum + (volume[i] | volume[i + 1] << 8));
  Put(volume, 50, static_cast<uint16_t>(-sum), 2);

  Bytes ext(20);
  std::copy(name.begin(), name.end(), ext.begin());
  Put(ext, 16, 20, 4);
  fv::Guid padName;
  padName.fill(0xFF);
  Bytes pad = MakeFile(padName, 0xF0, {}, 0, true);
  pad.insert(pad.end(), ext.begin(), ext.end());
  Put(pad, 20, pad.size(), 3);
  pad[16] = 0;
  uint8_t headerSum = 0;
  for (size_t i = 0; i < 24; ++i)
    headerSum = static_cast<uint8_t>(headerSum + (i == 17 || i == 23 ? 0 : pad[i]));
  pad[16] = static_cast<uint8_t>(-headerSum);

  size_t at = 0x48;
  std::vector<Bytes> all{pad};
  for (const auto &file : files) {
    Bytes stored = file;
    stored[23] = static_cast<uint8_t>(~stored[23]); // erased state 1
    all.push_back(stored);
  }
  for (const auto &file : all) {
    at = (at + 7) & ~size_t{7};
    std::copy(file.begin(), file.end(), volume.begin() + static_cast<std::ptrdiff_t>(at));
    at += file.size();
  }
  return volume;
}

// Where a test may break the image, layer by layer, before the layers
// around it are made.
struct Breaks {
  std::function<void(Bytes &)> dxeVolume = [](Bytes &) {};
  std::function<void(Bytes &)> stream = [](Bytes &) {};
  std::function<void(Bytes &)> mainVolume = [](Bytes &) {};
};

inline constexpr size_t kDxeLength = 0x10000;
inline constexpr size_t kMainLength = 0x20000;

inline Bytes MakeFlash(const Breaks &breaks = {},
                       const std::vector<Bytes> &dxeFiles = {DriverFile(kResidentDriver)}) {
  Bytes dxe = MakeVolume(kDxeName, kDxeLength, dxeFiles);
  breaks.dxeVolume(dxe);
  const Bytes pei = MakeVolume(kPeiName, 0x2000, {});
  // The raw sections pad each volume to a 16-byte boundary of the stream.
  Bytes payload = MakeSection(0x19, Bytes(8));
  const Bytes peiSection = MakeSection(0x17, pei);
  payload.insert(payload.end(), peiSection.begin(), peiSection.end());
  const Bytes pad2 = MakeSection(0x19, Bytes(8));
  payload.insert(payload.end(), pad2.begin(), pad2.end());
  const Bytes dxeSection = MakeSection(0x17, dxe);
  payload.insert(payload.end(), dxeSection.begin(), dxeSection.end());

  Bytes stream = fv::LzmaCompress(payload);
  breaks.stream(stream);
  Bytes guided(20);
  std::copy(fv::kLzmaSection.begin(), fv::kLzmaSection.end(), guided.begin());
  Put(guided, 16, 24, 2); // data offset from the section's start
  Put(guided, 18, 1, 2);  // processing required
  guided.insert(guided.end(), stream.begin(), stream.end());
  const Bytes holder = MakeFile(kHolderName, 0x0B, {MakeSection(0x02, guided)});

  Bytes main = MakeVolume(kMainName, kMainLength, {holder});
  breaks.mainVolume(main);
  const Bytes sec = MakeVolume(G("763BED0D-DE9F-48F5-81F1-3E90E1B1A015"), 0x1000, {});
  main.insert(main.end(), sec.begin(), sec.end());
  return main;
}

// The header checksum of the file at `at` made true again after a test
// changed a field it covers.
inline void ResealFile(Bytes &volume, size_t at) {
  uint8_t sum = 0;
  for (size_t i = 0; i < 24; ++i)
    sum = static_cast<uint8_t>(sum + (i == 16 || i == 17 || i == 23 ? 0 : volume[at + i]));
  volume[at + 16] = static_cast<uint8_t>(-sum);
}

inline void ResealVolume(Bytes &volume) {
  Put(volume, 50, 0, 2);
  uint16_t sum = 0;
  for (size_t i = 0; i < 0x48; i += 2)
    sum = static_cast<uint16_t>(sum + (volume[i] | volume[i + 1] << 8));
  Put(volume, 50, static_cast<uint16_t>(-sum), 2);
}

// Offsets of the DXE volume's first file (after the pad of the extended
// header) and of the holder file in the main volume.
inline constexpr size_t kFirstFile = 0x78;

} // namespace test
