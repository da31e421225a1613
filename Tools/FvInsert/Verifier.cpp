/*
 * Parses a flash image, a lone volume or a lone firmware file into a tree and checks it on the
 * way; the first broken rule ends the read with a VerifyError. Reading is recursive: volumes yield
 * files, files yield sections, and a section may yield a volume or, once decompressed, more
 * sections. Outer levels put their own place in front of a message from below, so an error deep
 * inside reads as a path. One Reader serves a whole call because it counts the decoded bytes.
 * Listing and counting walk the finished tree and read no image bytes.
 */
#include "Verifier.h"

#include <algorithm>
#include <cstdio>

#include "Lzma.h"

namespace fv {
namespace {

// Volumes inside sections inside volumes: deeper than any firmware nests
// them, and a bound for images made to recurse.
constexpr int kMaxDepth = 8;

// Erased flash reads 0xFF where the polarity bit is set and 0x00 otherwise. An empty span counts
// as erased, so a volume filled to its last byte passes the free-space check.
bool Erased(std::span<const uint8_t> bytes, bool erasePolarity) {
  const uint8_t erased = erasePolarity ? 0xFF : 0x00;
  return std::all_of(bytes.begin(), bytes.end(), [&](uint8_t b) { return b == erased; });
}

std::string VolumeLabel(const Volume &volume) {
  return "volume " + (volume.name ? GuidText(*volume.name) : std::string("(unnamed)")) + " at " +
         Hex(volume.offset);
}

std::string FileLabel(const File &file) {
  return "file " + GuidText(file.name) + " at " + Hex(file.offset);
}

// The text is stored in 16-bit units and ends at a zero unit or with the data. Units outside ASCII
// become '?', and an odd last byte is ignored.
std::string UserInterfaceText(std::span<const uint8_t> data) {
  std::string text;
  for (size_t at = 0; at + 1 < data.size(); at += 2) {
    const uint16_t unit = Read16(data, at);
    if (unit == 0)
      break;
    text += unit < 0x80 ? static_cast<char>(unit) : '?';
  }
  return text;
}

// ReadVolume and ReadSection take a span that starts at the item and may run on behind it, so the
// stated size is held against the span before anything is cut by it. Reusing one Reader for
// several items makes them share one decoding budget.
class Reader {
public:
  // Later checks lean on earlier ones: the length has to fit the span before the header length is
  // compared with it, and only then can the checksum and the block map read that many bytes. The
  // offset is recorded and shown in messages; reading starts at the first byte of the span.
  Volume ReadVolume(std::span<const uint8_t> bytes, uint64_t offset, int depth) {
    if (depth > kMaxDepth)
      throw VerifyError("volumes nested deeper than " + std::to_string(kMaxDepth));
    Volume volume;
    volume.offset = offset;
    // Captures the volume by reference, so a message carries whatever name has been filled in by
    // the time a check fails.
    const auto fail = [&](const std::string &rule) -> VerifyError {
      return VerifyError(VolumeLabel(volume) + ": " + rule);
    };
    if (bytes.size() < volume::kMinHeaderSize ||
        Read32(bytes, volume::kSignature) != volume::kSignatureValue)
      throw VerifyError("no firmware volume at " + Hex(offset) + " (no _FVH signature)");
    volume.length = Read64(bytes, volume::kLength);
    volume.headerLength = Read16(bytes, volume::kHeaderLength);
    const uint32_t attributes = Read32(bytes, volume::kAttributes);
    volume.erasePolarity = (attributes & volume::kAttribErasePolarity) != 0;
    // The field is a power of two: 4 gives 1 << 4 = 16 bytes. Its top value, 31, still fits the
    // unsigned shift.
    volume.alignment = 1u << std::min<uint32_t>((attributes >> 16) & 0x1F, 31);
    volume.fileSystem = GuidAt(bytes, volume::kFileSystemGuid);
    const uint16_t extOffset = Read16(bytes, volume::kExtHeaderOffset);
    // The name is taken before the extended header is checked so that the errors below can show
    // it. The length is still unchecked here, hence the bound by the smaller of span and stated
    // length. An offset beyond that bound leaves the volume unnamed, and a later check refuses it.
    if (extOffset != 0 &&
        extOffset + volume::kExtMinSize <= std::min<uint64_t>(bytes.size(), volume.length))
      volume.name = GuidAt(bytes, extOffset + volume::kExtName);

    if (volume.length > bytes.size())
      throw fail("length " + Hex(volume.length) + " runs past the " + Hex(bytes.size()) +
                 " bytes that hold it");
    // The checksum adds 16-bit words, so an odd length is refused first. The minimum is 56 + 16 =
    // 72 bytes, which holds one block-map entry and the terminator.
    if (volume.headerLength < volume::kMinHeaderSize || volume.headerLength % 2 != 0 ||
        volume.headerLength > volume.length)
      throw fail("header length " + Hex(volume.headerLength) +
                 " is not an even size within the volume");
    if (Sum16(bytes.first(volume.headerLength)) != 0)
      throw fail("header checksum " + Hex(Read16(bytes, volume::kChecksum)) +
                 " does not make the header sum 0");
    CheckBlockMap(volume, bytes);
    if (extOffset != 0) {
      if (extOffset < volume.headerLength || extOffset + volume::kExtMinSize > volume.length)
        throw fail("extended header at " + Hex(extOffset) + " outside the volume's data");
      const uint32_t extSize = Read32(bytes, extOffset + volume::kExtSize);
      if (extSize < volume::kExtMinSize || extOffset + extSize > volume.length)
        throw fail("extended header size " + Hex(extSize) + " does not fit");
    }

    // With any other file system the list of files stays empty and freeOffset stays 0.
    volume.hasFileSystem = volume.fileSystem == kFileSystem2 || volume.fileSystem == kFileSystem3;
    if (volume.hasFileSystem)
      ReadFiles(volume, bytes.first(volume.length), depth);
    return volume;
  }

  // More files may follow in the span, so a size below what is left is accepted; a caller that
  // needs an exact fit compares the size itself. The text in `where` leads each message and is
  // empty for a file that stands alone.
  File ReadFile(std::span<const uint8_t> volumeBytes, uint64_t offset, bool erasePolarity,
                bool largeFiles, int depth, const std::string &where) {
    File file;
    file.offset = offset;
    const auto bytes = volumeBytes.subspan(offset);
    const auto fail = [&](const std::string &rule) -> VerifyError {
      return VerifyError(where + FileLabel(file) + ": " + rule);
    };
    if (bytes.size() < file::kHeaderSize)
      throw VerifyError(where + "file header at " + Hex(offset) + " runs past the end");
    file.name = GuidAt(bytes, file::kName);
    file.type = bytes[file::kType];
    file.attributes = bytes[file::kAttributes];
    file.size = Read24(bytes, file::kSize);
    file.headerSize = file::kHeaderSize;
    // Where large files are not allowed, the attribute is ignored and the 24-bit size stands. In a
    // large header the 64-bit size at offset 24 takes up the last 8 of the 32 bytes.
    if (largeFiles && (file.attributes & file::kAttribLargeFile)) {
      if (bytes.size() < file::kLargeHeaderSize)
        throw fail("large-file header runs past the end");
      file.headerSize = file::kLargeHeaderSize;
      file.size = Read64(bytes, file::kExtendedSize);
    }
    if (file.size < file.headerSize || file.size > bytes.size())
      throw fail("size " + Hex(file.size) + " is not within the " + Hex(bytes.size()) +
                 " bytes left");
    const auto header = bytes.first(file.headerSize);
    // The message shows what the header really sums to: with 0x12 stored where 0x10 would be
    // right, the difference is 0x02. The cast wraps a negative difference to 8 bits, so 0x10
    // stored in place of 0x12 shows as 0xFE.
    const uint8_t storedChecksum = header[file::kHeaderChecksum];
    if (FileHeaderChecksum(header) != storedChecksum)
      throw fail("header checksum " + Hex(storedChecksum) + ", the header sums to " +
                 Hex(static_cast<uint8_t>(storedChecksum - FileHeaderChecksum(header))) +
                 " (state and file checksum counted as 0)");
    // Even a deleted file has had its size and header checked by now, because ReadFiles needs the
    // size to step to the next file.
    file.state = EffectiveState(bytes[file::kState], erasePolarity);
    if (file.state == file::kStateDeleted || file.state == file::kStateMarkedForUpdate)
      return file; // a dispatcher passes over it; its data no longer counts
    if (file.state != file::kStateDataValid)
      throw fail("state " + Hex(bytes[file::kState]) + " is not that of a written file");

    const auto data = bytes.subspan(file.headerSize, file.size - file.headerSize);
    const uint8_t fileChecksum = bytes[file::kFileChecksum];
    // The sum wraps at 8 bits: data that sums to 0x30 needs a stored checksum of 0xD0. The header
    // is not part of it.
    if (file.attributes & file::kAttribChecksum) {
      if (static_cast<uint8_t>(Sum8(data) + fileChecksum) != 0)
        throw fail("data checksum " + Hex(fileChecksum) + " does not make the data sum 0");
    } else if (fileChecksum != file::kFixedChecksum) {
      throw fail("file checksum " + Hex(fileChecksum) +
                 " without the checksum attribute (must be 0xAA)");
    }
    // Types 0x02 to 0x0F are read as a run of sections. Raw files (0x01) and pad files (0xF0) fall
    // outside the range, so their data is not parsed.
    if (file.type >= file::kTypeFreeform && file.type <= 0x0F) {
      try {
        file.sections = ReadSections(data, file.headerSize, depth);
      } catch (const VerifyError &error) {
        throw fail(error.what());
      }
      // Only the file's direct sections are searched, so a name inside an LZMA section is not
      // taken over. The last of several names wins.
      for (const auto &section : file.sections) {
        if (section.type == section::kTypeUserInterface)
          file.userInterface = section.userInterface;
      }
    }
    return file;
  }

private:
  // Bytes decoded so far from the LZMA sections this Reader has met. It stays at or below
  // kDecodedLimit, since each stream may use only what is left; the subtraction that computes the
  // rest therefore cannot wrap.
  uint64_t decoded_ = 0;

  void CheckBlockMap(const Volume &volume, std::span<const uint8_t> bytes) {
    uint64_t covered = 0;
    // ReadVolume has already placed the header length within the span, so this bound also keeps
    // the reads inside it.
    for (size_t at = volume::kBlockMap;; at += 8) {
      if (at + 8 > volume.headerLength)
        throw VerifyError(VolumeLabel(volume) + ": block map has no {0, 0} end within the header");
      const uint32_t count = Read32(bytes, at);
      const uint32_t length = Read32(bytes, at + 4);
      if (count == 0 && length == 0)
        break;
      // Widened before the multiplication: 0x10000 blocks of 0x10000 bytes are 4 GiB, which would
      // be 0 in 32 bits.
      covered += static_cast<uint64_t>(count) * length;
    }
    if (covered != volume.length)
      throw VerifyError(VolumeLabel(volume) + ": block map covers " + Hex(covered) +
                        " bytes, the volume is " + Hex(volume.length));
  }

  void ReadFiles(Volume &volume, std::span<const uint8_t> bytes, int depth) {
    const bool largeFiles = volume.fileSystem == kFileSystem3;
    const std::string where = VolumeLabel(volume) + ": ";
    // The walk starts right behind the volume header, wherever the extended header lies. An
    // extended header at this place has to be wrapped in a file, or its bytes are read as a file
    // header.
    uint64_t at = volume.headerLength;
    for (;;) {
      // Positions are aligned from the volume's start: a file of 0x1D bytes at 0x48 ends at 0x65,
      // and the next one is looked for at 0x68.
      at = AlignUp(at, volume::kFileAlignment);
      // Too little room for a header ends the files, and so does a header that is wholly erased.
      // The room is tested first because subspan must not reach past the end.
      if (at + file::kHeaderSize > volume.length ||
          Erased(bytes.subspan(at, file::kHeaderSize), volume.erasePolarity))
        break;
      volume.files.push_back(ReadFile(bytes, at, volume.erasePolarity, largeFiles, depth, where));
      // An accepted size covers at least the file's header, so the walk moves forward on each
      // turn.
      at += volume.files.back().size;
    }
    // Aligning can carry the position past the end when the last file stops just short of it;
    // subspan needs an offset within the volume.
    volume.freeOffset = std::min<uint64_t>(at, volume.length);
    if (!Erased(bytes.subspan(volume.freeOffset), volume.erasePolarity))
      throw VerifyError(where + "free space from " + Hex(volume.freeOffset) +
                        " holds data that is not erased");
  }

  // `base` only shifts the recorded offsets: a file passes its header size, so they count from the
  // file's start, and a decoded stream passes 0. Alignment is counted from the start of the data.
  std::vector<Section> ReadSections(std::span<const uint8_t> data, uint64_t base, int depth) {
    std::vector<Section> sections;
    for (uint64_t at = 0; at < data.size();) {
      at = AlignUp(at, section::kAlignment);
      // Padding behind the last section can bring the position to the end or past it, where no
      // further section starts.
      if (at >= data.size())
        break;
      sections.push_back(ReadSection(data.subspan(at), base + at, depth));
      at += sections.back().size;
    }
    return sections;
  }

  Section ReadSection(std::span<const uint8_t> bytes, uint64_t offset, int depth) {
    Section section;
    section.offset = offset;
    const auto fail = [&](const std::string &rule) -> VerifyError {
      return VerifyError("section at " + Hex(offset) + ": " + rule);
    };
    if (bytes.size() < section::kHeaderSize)
      throw fail("header runs past the end of its file");
    section.size = Read24(bytes, section::kSize);
    section.type = bytes[section::kType];
    section.headerSize = section::kHeaderSize;
    // 0xFFFFFF in the 24-bit field is a marker, not a size; the real size then follows in 32 bits
    // and the header grows to 8 bytes.
    if (section.size == file::kMaxSize) {
      if (bytes.size() < section::kLargeHeaderSize)
        throw fail("large-section header runs past the end of its file");
      section.size = Read32(bytes, section::kHeaderSize);
      section.headerSize = section::kLargeHeaderSize;
    }
    if (section.size < section.headerSize || section.size > bytes.size())
      throw fail("size " + Hex(section.size) + " is not within the " + Hex(bytes.size()) +
                 " bytes left");
    const auto data = bytes.subspan(section.headerSize, section.size - section.headerSize);

    switch (section.type) {
    case section::kTypeGuidDefined:
      // Gets the whole section and not just its data, because the data offset stored in it counts
      // from the section's start.
      ReadGuidDefined(section, bytes.first(section.size), depth);
      break;
    case section::kTypeVolumeImage:
      try {
        // The depth grows here, at a volume inside a section. Offsets begin again at 0 because the
        // section's data is the inner volume's own buffer.
        section.volumes.push_back(ReadVolume(data, 0, depth + 1));
      } catch (const VerifyError &error) {
        throw fail(std::string("in its volume image: ") + error.what());
      }
      break;
    case section::kTypeUserInterface:
      section.userInterface = UserInterfaceText(data);
      break;
    // Other types keep only their header fields; their content is not looked at.
    default:
      break;
    }
    return section;
  }

  void ReadGuidDefined(Section &section, std::span<const uint8_t> bytes, int depth) {
    const auto fail = [&](const std::string &rule) -> VerifyError {
      return VerifyError("section at " + Hex(section.offset) + ": " + rule);
    };
    const uint64_t fields = section.headerSize;
    if (bytes.size() < fields + section::kGuidDefinedSize)
      throw fail("GUID-defined header runs past the section");
    section.definition = GuidAt(bytes, fields + section::kGuidDefinedGuid);
    section.dataOffset = Read16(bytes, fields + section::kGuidDefinedDataOffset);
    // The data cannot start before the GUID-defined fields end: with a 4-byte common header that
    // is 4 + 20 = 24. An offset equal to the section's size is allowed and leaves no data.
    if (section.dataOffset < fields + section::kGuidDefinedSize ||
        section.dataOffset > bytes.size())
      throw fail("data offset " + Hex(section.dataOffset) + " is not within the section");
    // The section keeps its GUID and data offset, but nothing inside it is listed or counted.
    if (*section.definition != kLzmaSection)
      return; // an encoding this tool does not read
    const auto stream = bytes.subspan(section.dataOffset);
    try {
      section.decoded = LzmaDecompress(stream, kDecodedLimit - decoded_);
    } catch (const LzmaError &error) {
      throw fail(error.what());
    }
    decoded_ += section.decoded.size();
    try {
      // The stream is kept in the section, and the offsets of the sections in it count from the
      // start of the decoded bytes.
      section.sections = ReadSections(section.decoded, 0, depth);
    } catch (const VerifyError &error) {
      throw fail(std::string("in its LZMA stream: ") + error.what());
    }
  }
};

// Declared ahead because volumes and sections list each other in turn.
void ListVolume(const Volume &volume, int indent, std::string &out);

// Sections add no line and no indent of their own here, so volumes at different section depths
// line up.
void ListSections(const std::vector<Section> &sections, int indent, std::string &out) {
  for (const auto &section : sections) {
    for (const auto &inner : section.volumes)
      ListVolume(inner, indent, out);
    ListSections(section.sections, indent, out);
  }
}

void ListVolume(const Volume &volume, int indent, std::string &out) {
  const std::string pad(static_cast<size_t>(indent) * 2, ' ');
  out += pad + "volume " + (volume.name ? GuidText(*volume.name) : std::string("(unnamed)")) +
         ", " + Hex(volume.length) + " bytes, file system " + GuidText(volume.fileSystem);
  if (volume.hasFileSystem)
    out += ", " + std::to_string(volume.files.size()) + " files, " +
           Hex(volume.length - volume.freeOffset) + " bytes free";
  out += "\n";
  for (const auto &file : volume.files) {
    out += pad + "  file " + GuidText(file.name) + " " + FileTypeName(file.type) + ", " +
           Hex(file.size) + " bytes";
    if (!file.userInterface.empty())
      out += ", " + file.userInterface;
    if (file.state != file::kStateDataValid)
      out += file.state == file::kStateDeleted ? " (deleted)" : " (marked for update)";
    out += "\n";
    for (const auto &section : file.sections) {
      // An outermost volume has no indent, its files have 2 spaces and an LZMA section 4. A volume
      // inside that section gets 6, one step below it; a volume held directly by a file's section
      // gets 4.
      const bool compressed = section.definition && *section.definition == kLzmaSection;
      if (compressed && !section.sections.empty())
        out += pad + "    LZMA section, " + Hex(section.size) + " bytes, " +
               Hex(section.decoded.size()) + " decoded\n";
      for (const auto &inner : section.volumes)
        ListVolume(inner, indent + 2, out);
      ListSections(section.sections, indent + 3, out);
    }
  }
}

size_t CountVolumes(const std::vector<Volume> &volumes, size_t &files);

// Returns the number of volumes and adds the files to the caller's running count, which has to
// start at 0. It calls CountVolumes and is called by it, so all nesting levels are covered.
size_t CountInSections(const std::vector<Section> &sections, size_t &files) {
  size_t volumes = 0;
  for (const auto &section : sections)
    volumes += CountVolumes(section.volumes, files) + CountInSections(section.sections, files);
  return volumes;
}

size_t CountVolumes(const std::vector<Volume> &volumes, size_t &files) {
  size_t count = volumes.size();
  for (const auto &volume : volumes) {
    files += volume.files.size();
    for (const auto &file : volume.files)
      count += CountInSections(file.sections, files);
  }
  return count;
}

} // namespace

Image VerifyImage(std::span<const uint8_t> image) {
  if (image.empty())
    throw VerifyError("empty image");
  Image tree;
  Reader reader;
  // Volumes have to lie back to back from the first byte to the last: each one starts where the
  // previous length ends, and a gap is refused for its missing signature. The single Reader makes
  // the decoding budget one for the whole image.
  for (uint64_t at = 0; at < image.size(); at += tree.volumes.back().length) {
    tree.volumes.push_back(reader.ReadVolume(image.subspan(at), at, 0));
    if (tree.volumes.back().length == 0)
      throw VerifyError(VolumeLabel(tree.volumes.back()) + ": length 0");
  }
  return tree;
}

// A fresh Reader gives each call the full decoding budget. Bytes behind the volume's stated length
// are not examined.
Volume VerifyVolume(std::span<const uint8_t> bytes) {
  return Reader().ReadVolume(bytes, 0, 0);
}

File VerifyStandaloneFile(std::span<const uint8_t> bytes) {
  Reader reader;
  // Outside a volume the state bits are read as not inverted, and large files are allowed since no
  // file system says otherwise.
  File file = reader.ReadFile(bytes, 0, false, true, 0, "");
  // ReadFile accepts bytes behind the file, where a volume would hold the next one; here the size
  // has to match exactly.
  if (file.size != bytes.size())
    throw VerifyError(FileLabel(file) + ": size " + Hex(file.size) + " but the file holds " +
                      Hex(bytes.size()) + " bytes");
  if (file.state != file::kStateDataValid)
    throw VerifyError(FileLabel(file) + ": not a written file (deleted or marked for update)");
  return file;
}

// The totals include nested volumes and their files, deleted ones too, so they can exceed what the
// image holds at its top level.
std::string ListImage(const Image &image) {
  std::string out;
  for (const auto &volume : image.volumes)
    ListVolume(volume, 0, out);
  size_t files = 0;
  const size_t volumes = CountVolumes(image.volumes, files);
  out += "verified: " + std::to_string(volumes) + " volumes, " + std::to_string(files) + " files\n";
  return out;
}

} // namespace fv
