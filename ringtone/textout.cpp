/*
 * Text gathers in a buffer that drain hands to write; once failure_ is set, later text is dropped
 * and flush returns false.
 */
#include "ringtone/textout.h"

#include <cerrno>
#include <cstring>

namespace ringtone {

void TextOut::put(const char* text, size_t n) {
  while (n > 0) {
    if (used_ == sizeof buffer_) drain();
    const size_t room = sizeof buffer_ - used_;
    const size_t part = n < room ? n : room;
    std::memcpy(buffer_ + used_, text, part);
    used_ += part;
    text += part;
    n -= part;
  }
}

void TextOut::put(const char* text) { put(text, std::strlen(text)); }

void TextOut::putnumber(long value) {
  unsigned long magnitude = static_cast<unsigned long>(value);
  if (value < 0) {
    put('-');
    // Unsigned negation also handles the lowest long, whose magnitude a long cannot hold.
    magnitude = 0ul - magnitude;
  }
  char digits[24];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (n > 0) put(digits[--n]);
}

void TextOut::drain() {
  if (used_ > 0 && failure_ == 0) write(buffer_, used_);
  // Emptied even after a failure, or put would loop forever on a full buffer.
  used_ = 0;
}

bool TextOut::flush() {
  drain();
  return failure_ == 0;
}

void StreamOut::write(const char* data, size_t n) {
  errno = 0;
  // A short write that leaves errno at 0 still counts as a failure.
  if (std::fwrite(data, 1, n, stream_) != n) failure_ = errno != 0 ? errno : EIO;
}

}  // namespace ringtone
