#ifndef FUZZ_FUZZSUPPORT_H
#define FUZZ_FUZZSUPPORT_H

// Shared by the fuzz targets: how an input is split into the settings of a
// run and the file itself, the ways a reader gets at the file, and the check
// that stops a run when a promise of the library is broken.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "midi/midifile.h"

namespace fuzz {

// Ends the run with a message; libFuzzer keeps the input that got here.
[[noreturn]] inline void failed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
  std::abort();
}

#define FUZZ_CHECK(condition) ((condition) ? static_cast<void>(0) : fuzz::failed(#condition, __FILE__, __LINE__))

// Where a reader finds the bytes: a stream read through the 1024-byte window,
// a stream loaded whole, a stream read through the 16-byte window inside the
// object, or a block of memory.
enum Source : uint8_t { window = 0, wholefile = 1, localwindow = 2, memory = 3 };

// The first three bytes of every input steer the run (the source in the low
// two bits of the first, the rest of the first for the target's own use, then
// the reader's option word, big-endian); the file is what follows.
struct Input {
  Source source = window;
  uint8_t extra = 0;
  uint16_t options = 0;
  std::vector<uint8_t> file;
};

constexpr size_t prefixsize = 3;

inline Input splitinput(const uint8_t* data, size_t size) {
  Input in;
  if (size >= prefixsize) {
    in.source = static_cast<Source>(data[0] & 3);
    in.extra = static_cast<uint8_t>(data[0] >> 2);
    in.options = static_cast<uint16_t>(data[1] << 8 | data[2]);
    in.file.assign(data + prefixsize, data + size);
  }
  return in;
}

// A read-only stream over bytes held in memory.
class MemoryStream {
 public:
  // Copied as a range: g++ 12 at -O2 warns (free-nonheap-object) on the
  // inlined copy constructor, wrongly.
  explicit MemoryStream(const std::vector<uint8_t>& bytes) : bytes_(bytes.begin(), bytes.end()) {
    // fmemopen wants a buffer even for an empty file.
    if (bytes_.empty()) bytes_.reserve(1);
    file_ = fmemopen(bytes_.data(), bytes_.size(), "rb");
    FUZZ_CHECK(file_ != nullptr);
  }
  ~MemoryStream() { std::fclose(file_); }
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;
  FILE* get() const { return file_; }

 private:
  std::vector<uint8_t> bytes_;
  FILE* file_ = nullptr;
};

// Adds to a reader class what every target needs: the 16-byte window that
// open falls back to when no memory can be had, and a check that a data
// argument lies inside the window the reader holds.
template <class Base>
class Harness : public Base {
 public:
  using Base::Base;

  // As open leaves it when allocation fails: the window inside the object.
  void uselocalwindow() {
    if (this->ownsbuffer_ && this->buffer_ != nullptr && this->buffer_ != this->localbuffer_) std::free(this->buffer_);
    this->buffer_ = this->localbuffer_;
    this->bufsize_ = MidiFile::localsize;
    this->buflen_ = 0;
    this->bufpos_ = 0;
    this->ownsbuffer_ = 0;
  }

  // Data arguments point into the valid part of the window (a memory block
  // is valid as a whole).
  bool inwindow(const void* data, size_t length) const {
    if (data == nullptr) return true;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const size_t valid = this->ismemory() ? static_cast<size_t>(this->midilength()) : this->buflen_;
    return p >= this->buffer_ && p + length <= this->buffer_ + valid;
  }
};

// Opens a reader of class R (a Harness) on the file as the input's source
// says. The stream, when one is used, must outlive the reader.
template <class R>
std::unique_ptr<R> openreader(Source source, const std::vector<uint8_t>& file, std::unique_ptr<MemoryStream>& stream) {
  if (source == memory) {
    // An allocated copy of exactly the file's size, owned and freed by the
    // reader, so that every read past its end is caught.
    uint8_t* block = static_cast<uint8_t*>(std::malloc(file.empty() ? 1 : file.size()));
    FUZZ_CHECK(block != nullptr);
    if (!file.empty()) std::memcpy(block, file.data(), file.size());
    return std::make_unique<R>(block, static_cast<int32_t>(file.size()), uint8_t{1});
  }
  stream = std::make_unique<MemoryStream>(file);
  auto reader =
      std::make_unique<R>(nullptr, stream->get(), source == wholefile ? MidiFile::modereadall : MidiFile::moderead);
  if (source == localwindow) reader->uselocalwindow();
  return reader;
}

}  // namespace fuzz

#endif
