// Where a format writer's text goes: a buffer that is handed on when full
// and at the end, to a stream or to a string. Writing item by item through
// stdio calls cost more than reading the notes.
#ifndef RINGTONE_TEXTOUT_H
#define RINGTONE_TEXTOUT_H

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "midi/midiexport.h"

CANTORIX_EXPORT_BEGIN

namespace ringtone {

class TextOut {
 public:
  TextOut() = default;
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;
  virtual ~TextOut() = default;

  void put(char c) {
    if (used_ == sizeof buffer_) drain();
    buffer_[used_++] = c;
  }
  void put(const char* text, size_t n);
  // Text of at most N bytes held in an array of N: one fixed-size copy, which
  // is cheaper than a copy of n bytes for the short items of a melody.
  template <size_t N>
  void putshort(const char (&text)[N], size_t n) {
    static_assert(N <= sizeof buffer_, "longer than the buffer");
    if (sizeof buffer_ - used_ < N) drain();
    std::memcpy(buffer_ + used_, text, N);
    used_ += n;
  }
  void put(const char* text);
  void put(const std::string& text) { put(text.data(), text.size()); }
  void putnumber(long value);
  // Hands on what is buffered; false when it could not all be written.
  bool flush();
  // The first system error of a failed write, 0 while every write succeeded.
  int failure() const { return failure_; }
  // Keeps a failure a writer met on its way to this text (the first counts).
  void fail(int code) {
    if (failure_ == 0) failure_ = code != 0 ? code : EIO;
  }

 protected:
  // Takes n bytes; sets failure_ on a failed write.
  virtual void write(const char* data, size_t n) = 0;
  int failure_ = 0;

 private:
  void drain();
  char buffer_[8192];
  size_t used_ = 0;
};

// To a stream; the caller opens and closes it. Once a write has failed,
// nothing more is written.
class StreamOut : public TextOut {
 public:
  explicit StreamOut(FILE* stream) : stream_(stream) {}
  ~StreamOut() override { flush(); }

 protected:
  void write(const char* data, size_t n) override;

 private:
  FILE* stream_;
};

class StringOut : public TextOut {
 public:
  explicit StringOut(std::string& text) : text_(text) {}
  ~StringOut() override { flush(); }

 protected:
  void write(const char* data, size_t n) override { text_.append(data, n); }

 private:
  std::string& text_;
};

}  // namespace ringtone

CANTORIX_EXPORT_END

#endif
