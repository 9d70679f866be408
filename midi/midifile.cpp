#include "midi/midifile.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {
// Whole-file loading is limited to what a signed 16-bit length can hold.
constexpr int32_t wholefilelimit = 32767;
}  // namespace

MidiFile::MidiFile(const char* name, FILE* stream, uint8_t mode) { MidiFile::open(name, stream, mode); }

MidiFile::MidiFile(uint8_t* data, int32_t length, uint8_t ownsbuffer) {
  buffer_ = data;
  length_ = (data != nullptr && length > 0) ? length : 0;
  // The window is the whole block; its capacity saturates at the 16-bit limit,
  // while every range inside the block stays reachable (see fillread).
  bufsize_ = static_cast<uint16_t>(length_ > 0xFFFF ? 0xFFFF : length_);
  buflen_ = bufsize_;
  ownsbuffer_ = ownsbuffer;
  memoryblock_ = 1;
}

MidiFile::~MidiFile() { MidiFile::close(); }

int32_t MidiFile::streamlength(FILE* stream) {
  // A stream that cannot report its length (a pipe, say) counts as empty:
  // the reader then finds no header and says so.
  if (std::fseek(stream, 0, SEEK_END) != 0) return 0;
  long end = std::ftell(stream);
  std::fseek(stream, 0, SEEK_SET);
  if (end < 0) return 0;
  return end > INT32_MAX ? INT32_MAX : static_cast<int32_t>(end);
}

int16_t MidiFile::open(const char* name, FILE* stream, uint8_t mode) {
  // Re-opening a live object must not leak what it holds.
  MidiFile::close();
  if (mode > modewrite) mode = moderead;

  ownsbuffer_ = 1;
  filename_ = name;
  buffer_ = nullptr;
  bufsize_ = 0;
  buflen_ = 0;
  bufpos_ = 0;
  writing_ = 0;
  memoryblock_ = 0;

  if (stream != nullptr) {
    file_ = stream;
    ownsfile_ = 0;
  } else {
    ownsfile_ = 1;
    if (name == nullptr)
      file_ = nullptr;
    else
      file_ = std::fopen(name, mode == modewrite ? "wb" : "rb");
  }
  writing_ = (mode == modewrite && (stream != nullptr || name != nullptr)) ? 1 : 0;
  length_ = (file_ != nullptr && mode != modewrite) ? streamlength(file_) : 0;

  if (length_ > 0 && mode == modereadall && length_ <= wholefilelimit) {
    bufsize_ = static_cast<uint16_t>(length_);
    buffer_ = static_cast<uint8_t*>(std::malloc(bufsize_));
    if (buffer_ != nullptr) fillbuffer(0, bufsize_);
  }
  if (file_ != nullptr && buffer_ == nullptr) {
    bufsize_ = windowsize;
    buffer_ = static_cast<uint8_t*>(std::malloc(bufsize_));
  }
  if (buffer_ == nullptr) {
    bufsize_ = localsize;
    buffer_ = localbuffer_;
    ownsbuffer_ = 0;
  }
  return file_ != nullptr ? 1 : 0;
}

void MidiFile::close() {
  flush();
  if (file_ != nullptr && ownsfile_) {
    // Bytes still held by the stream may fail only now (a full disk).
    if (std::fclose(file_) != 0 && writing_) error("write error (maybe disk full)");
    file_ = nullptr;
  } else if (file_ != nullptr && writing_ && std::fflush(file_) != 0) {
    error("write error (maybe disk full)");
  }
  if (buffer_ != nullptr) {
    if (ownsbuffer_ && buffer_ != localbuffer_) std::free(buffer_);
    buffer_ = nullptr;
  }
  // Without a buffer there is no window: a range inside an empty window is
  // then the only test a reader's fast path needs.
  buflen_ = 0;
}

void MidiFile::error(const char* text) { std::fprintf(stderr, "error: %s\n", text); }

void MidiFile::warning(const char* text) { std::fprintf(stderr, "warning: %s\n", text); }

uint16_t MidiFile::available(int32_t pos) const {
  if (pos < 0) return 0;
  if (writing_) return pos <= length_ ? bufsize_ : 0;
  if (pos >= length_) return 0;
  int32_t left = length_ - pos;
  return left < bufsize_ ? static_cast<uint16_t>(left) : bufsize_;
}

const uint8_t* MidiFile::blockbytes(int32_t pos, int32_t length) const {
  if (!memoryblock_ || buffer_ == nullptr || pos < 0 || length < 0 || int64_t{pos} + length > length_) return nullptr;
  return buffer_ + pos;
}

uint8_t* MidiFile::fillbuffer(int32_t pos, uint16_t n) {
  if (pos < 0 || buffer_ == nullptr || n > bufsize_) return nullptr;
  return writing_ ? fillwrite(pos, n) : fillread(pos, n);
}

// Positions are compared in 64 bits so that a range near 2^31 cannot wrap.
uint8_t* MidiFile::fillwrite(int32_t pos, uint16_t n) {
  if (pos > length_) return nullptr;
  const int64_t end = int64_t{pos} + n;
  const int64_t windowend = int64_t{bufpos_} + buflen_;
  if (bufpos_ <= pos && pos <= windowend && end <= int64_t{bufpos_} + bufsize_) {
    if (end > windowend) buflen_ = static_cast<uint16_t>(end - bufpos_);
  } else {
    flush();
    bufpos_ = pos;
    buflen_ = n;
  }
  if (end > length_) {
    if (end > INT32_MAX) return nullptr;
    length_ = static_cast<int32_t>(end);
  }
  return buffer_ + (pos - bufpos_);
}

uint8_t* MidiFile::fillread(int32_t pos, uint16_t n) {
  const int64_t end = int64_t{pos} + n;
  if (end > length_) return nullptr;
  if (memoryblock_) return buffer_ + pos;
  if (bufpos_ <= pos && end <= int64_t{bufpos_} + buflen_) return buffer_ + (pos - bufpos_);
  if (file_ == nullptr) return nullptr;
  // Reading on from inside the window or from its end, with the stream
  // still where the last load left it (the usual, forward case): the bytes
  // from pos on are already here and move to the front, and only the rest is
  // read, without a seek, which costs the stream a system call even when it
  // goes nowhere.
  const int64_t windowend = int64_t{bufpos_} + buflen_;
  uint16_t kept = 0;
  bool positioned = true;
  if (buflen_ > 0 && bufpos_ <= pos && pos <= windowend && std::ftell(file_) == windowend) {
    kept = static_cast<uint16_t>(windowend - pos);
    std::memmove(buffer_, buffer_ + (pos - bufpos_), kept);
  } else {
    positioned = std::fseek(file_, pos, SEEK_SET) == 0;
  }
  bufpos_ = pos;
  buflen_ = available(pos);
  const size_t rest = static_cast<size_t>(buflen_ - kept);
  if (!positioned || std::fread(buffer_ + kept, 1, rest, file_) != rest) {
    buflen_ = 0;
    return nullptr;
  }
  return buffer_;
}

void MidiFile::flush() {
  if (!writing_ || buflen_ == 0) return;
  if (file_ == nullptr) {
    buflen_ = 0;
    return;
  }
  if (std::fseek(file_, bufpos_, SEEK_SET) != 0 || std::fwrite(buffer_, 1, buflen_, file_) != buflen_) {
    error("write error (maybe disk full)");
    return;
  }
  buflen_ = 0;
}

const char* MidiFile::version() { return "cantorix v1.0 by the cantorix developers (" __DATE__ ")"; }
