// Pieces shared by the companion programs: strict number options, the
// messages in the library's format, an output file that is removed again
// unless the program finishes it, and printable texts for file contents.
#ifndef TOOLS_TOOLSUPPORT_H
#define TOOLS_TOOLSUPPORT_H

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "midi/midifile.h"
#include "ringtone/ringtone.h"

namespace tools {

// A problem found before any reader or writer exists (the command line, a
// text input), in the format of the library's error() and warning().
inline void error(const std::string& text) { std::fprintf(stderr, "error: %s\n", text.c_str()); }
inline void warning(const std::string& text) { std::fprintf(stderr, "warning: %s\n", text.c_str()); }

// A decimal number of at most 9 digits and nothing else (no sign, no blanks),
// within min..max. Unlike strtol this refuses "3x" and "", so that a typo
// never turns into a channel the user did not mean.
inline bool parsenumber(const char* text, long min, long max, long& value) {
  if (text == nullptr || *text == '\0' || std::strlen(text) > 9) return false;
  long number = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    number = number * 10 + (*c - '0');
  }
  if (number < min || number > max) return false;
  value = number;
  return true;
}

// A MIDI channel as people number them, 1-16, to the library's index 0-15.
inline bool parsechannel(const char* text, int16_t& index) {
  long number = 0;
  if (!parsenumber(text, 1, 16, number)) return false;
  index = static_cast<int16_t>(number - 1);
  return true;
}

// Reports a file that cannot be opened, with the system's reason.
inline void openerror(MidiFile& reporter, const char* name, int code) {
  reporter.error((std::string("cannot open ") + name + ": " + std::strerror(code)).c_str());
}

// The line that says where reading a damaged file stopped.
inline void readerror(MidiFile& reporter, const char* name, int32_t position) {
  char text[64];
  std::snprintf(text, sizeof text, ": midi error at 0x%04lx",
                static_cast<unsigned long>(static_cast<uint32_t>(position)));
  reporter.error((std::string(name) + text).c_str());
}

// Writing the output over the input would destroy the input before it is read.
inline bool samefile(const char* a, const char* b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

// An output file opened for binary writing. Until finish() has succeeded the
// file counts as half-written: the destructor closes it and removes it, so a
// failed run leaves no output that could pass for a good one. Only regular
// files are removed (never a device such as /dev/null).
class OutputFile {
 public:
  explicit OutputFile(const char* name) : name_(name), stream_(std::fopen(name, "wb")) {}
  ~OutputFile() { discard(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  FILE* stream() const { return stream_; }
  const char* name() const { return name_; }

  // Closes the file; reports and returns false when not every byte reached
  // it (a full disk, say). Called after the writer on it is destroyed.
  bool finish() {
    if (stream_ == nullptr) return false;
    // A write that failed earlier (inside the writer) has set the stream's
    // error flag; its reason is gone by now, and the writer has reported it.
    bool ok = std::ferror(stream_) == 0;
    errno = 0;
    if (ok && std::fflush(stream_) != 0) ok = false;
    int code = errno;
    if (std::fclose(stream_) != 0 && ok) {
      ok = false;
      code = errno;
    }
    stream_ = nullptr;
    if (!ok) {
      error(std::string("cannot write ") + name_ + (code != 0 ? std::string(": ") + std::strerror(code) : ""));
      remove();
      return false;
    }
    finished_ = true;
    return true;
  }

 private:
  void discard() {
    if (finished_) return;
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    remove();
  }
  void remove() {
    std::error_code ec;
    if (std::filesystem::is_regular_file(name_, ec)) std::filesystem::remove(name_, ec);
  }

  const char* name_;
  FILE* stream_;
  bool finished_ = false;
};

// Text from a file, printable as one quoted item: bytes outside printable
// ASCII become \xNN, and quote and backslash are escaped.
inline std::string quoted(const char* text, uint16_t length) {
  return text == nullptr ? "\"\"" : ringtone::quotedtext(std::string(text, length), 0, length, length);
}

// Milliseconds as seconds with three decimals: 1500 is "1.500".
inline std::string seconds(uint32_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%lu.%03lu", static_cast<unsigned long>(ms / 1000),
                static_cast<unsigned long>(ms % 1000));
  return text;
}

// Standard output of a program whose output is its result: 0 (after a
// report) when it could not all be written.
inline bool finishstdout(MidiFile& reporter) {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return true;
  reporter.error("cannot write standard output");
  return false;
}

}  // namespace tools

#endif
