/*
 * Collects stream output in a fixed buffer and sends it to the descriptor when the buffer fills or
 * the stream is flushed.
 */
#include "DescriptorStream.h"

#include <cerrno>

#include <unistd.h>

namespace toolfile {

DescriptorBuffer::DescriptorBuffer(int fd) : fd_(fd) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool DescriptorBuffer::Drain() {
  const char *next = pbase();
  // write may take only part of the bytes, so the loop goes on from where it stopped.
  while (error_ == 0 && next < pptr()) {
    const ssize_t written = write(fd_, next, static_cast<size_t>(pptr() - next));
    if (written < 0 && errno == EINTR)
      continue;
    if (written < 0)
      error_ = errno;
    else if (written == 0)
      error_ = EIO;
    else
      next += written;
  }
  // Empties the buffer even after a failure; error_ stays set, so later output is discarded
  // unwritten.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return error_ == 0;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  if (!Drain())
    return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int DescriptorBuffer::sync() {
  return Drain() ? 0 : -1;
}

} // namespace toolfile
