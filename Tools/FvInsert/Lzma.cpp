#include "Lzma.h"

#include <lzma.h>

#include <memory>
#include <string>

#include "FvLayout.h"

namespace fv {
namespace {

constexpr size_t kPropertiesSize = 5;
constexpr size_t kHeaderSize = kPropertiesSize + 8;

struct StreamEnd {
  void operator()(lzma_stream *stream) const { lzma_end(stream); }
};

// Runs `stream` over all of `in` into `out`, which has its final size.
// Returns the bytes written.
size_t RunToEnd(lzma_stream &stream, std::span<const uint8_t> in, std::vector<uint8_t> &out,
                const char *what) {
  stream.next_in = in.data();
  stream.avail_in = in.size();
  stream.next_out = out.data();
  stream.avail_out = out.size();
  lzma_ret status = LZMA_OK;
  while (status == LZMA_OK)
    status = lzma_code(&stream, LZMA_FINISH);
  if (status != LZMA_STREAM_END)
    throw LzmaError(std::string(what) + " failed (liblzma status " + std::to_string(status) + ")");
  return out.size() - stream.avail_out;
}

} // namespace

std::vector<uint8_t> LzmaDecompress(std::span<const uint8_t> stream, uint64_t limit) {
  if (stream.size() < kHeaderSize)
    throw LzmaError("LZMA stream shorter than its 13-byte header");
  const uint64_t size = Read64(stream, kPropertiesSize);
  if (size > limit)
    throw LzmaError("LZMA stream decodes to " + std::to_string(size) + " bytes, more than " +
                    std::to_string(limit));

  lzma_stream raw = LZMA_STREAM_INIT;
  std::unique_ptr<lzma_stream, StreamEnd> guard(&raw);
  // The properties and the size are taken from the stream itself; liblzma
  // also accepts a stream of known size that ends in a marker.
  if (lzma_alone_decoder(&raw, UINT64_MAX) != LZMA_OK)
    throw LzmaError("liblzma has no LZMA decoder");
  // One byte of room past the stated size shows a stream that goes on.
  std::vector<uint8_t> out(size + 1);
  raw.next_in = stream.data();
  raw.avail_in = stream.size();
  raw.next_out = out.data();
  raw.avail_out = out.size();
  lzma_ret status = LZMA_OK;
  while (status == LZMA_OK && raw.avail_in > 0)
    status = lzma_code(&raw, LZMA_RUN);
  if (status == LZMA_OK)
    status = lzma_code(&raw, LZMA_FINISH);
  const size_t produced = out.size() - raw.avail_out;
  if (status != LZMA_STREAM_END || produced != size)
    throw LzmaError("LZMA stream does not decode to its stated " + std::to_string(size) +
                    " bytes (liblzma status " + std::to_string(status) + ")");
  out.resize(size);
  return out;
}

std::vector<uint8_t> LzmaCompress(std::span<const uint8_t> data) {
  lzma_options_lzma options{};
  if (lzma_lzma_preset(&options, 9 | LZMA_PRESET_EXTREME))
    throw LzmaError("liblzma has no preset 9");
  // The known size replaces the end marker, as the firmware's own
  // compressor writes it.
  options.ext_flags = 0;
  options.ext_size_low = static_cast<uint32_t>(data.size());
  options.ext_size_high = static_cast<uint32_t>(static_cast<uint64_t>(data.size()) >> 32);
  lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

  std::vector<uint8_t> out(kHeaderSize);
  uint32_t propertiesSize = 0;
  if (lzma_properties_size(&propertiesSize, filters) != LZMA_OK ||
      propertiesSize != kPropertiesSize || lzma_properties_encode(filters, out.data()) != LZMA_OK)
    throw LzmaError("liblzma cannot encode the LZMA properties");
  Write64(out, kPropertiesSize, data.size());

  lzma_stream raw = LZMA_STREAM_INIT;
  std::unique_ptr<lzma_stream, StreamEnd> guard(&raw);
  if (lzma_raw_encoder(&raw, filters) != LZMA_OK)
    throw LzmaError("liblzma has no LZMA encoder");
  std::vector<uint8_t> body(lzma_stream_buffer_bound(data.size()));
  body.resize(RunToEnd(raw, data, body, "LZMA compression"));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

} // namespace fv
