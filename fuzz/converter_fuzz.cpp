// Fuzz target: the converter end to end. The input is written to a file and
// converted on any melody channel, as the program's driver does it; the
// output must be empty or one RTTTL ringtone as the note writer writes it,
// followed by the driver's error line exactly when reading failed.

#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzzsupport.h"
#include "ringtone/conversionoptions.h"
#include "ringtone/convert.h"
#include "ringtone/converter.h"
#include "ringtone/rtttlwriter.h"

namespace {

// The converter with its reports silenced.
class QuietConverter : public fuzz::Harness<RtttlConverter> {
 public:
  using Harness::Harness;
  void error(const char*) override {}
  void warning(const char*) override {}
};

// A file of this process that holds the input being converted.
const std::string& inputpath() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/cantorix-fuzz-XXXXXX";
    const int fd = mkstemp(pattern.data());
    FUZZ_CHECK(fd >= 0);
    close(fd);
    std::atexit([] { std::remove(inputpath().c_str()); });
    return pattern;
  }();
  return path;
}

// Matches the text at p against a word and moves past it.
bool take(const char*& p, const char* word) {
  const size_t n = std::strlen(word);
  if (std::strncmp(p, word, n) != 0) return false;
  p += n;
  return true;
}

// A duration number from the set allowed for the item.
bool takeduration(const char*& p, bool note) {
  for (const char* d : {"16", "32", "1", "2", "4", "8"}) {
    if (!note && std::strcmp(d, "4") == 0) continue;  // a quarter rest is written as plain p
    if (take(p, d)) return true;
  }
  return false;
}

// name:d=4,o=5,b=<int>[:item{,item}], where an item is a rest p or <dur>p
// (dur 1, 2, 8, 16, 32) or a note <dur><name>[.][<octave>] (dur 1 to 32,
// octave 0 to 10 but not the default 5).
bool isringtone(const char* p) {
  const char* colon = std::strchr(p, ':');
  if (colon == nullptr || colon - p > 10) return false;
  p = colon;
  if (!take(p, ":d=4,o=5,b=")) return false;
  take(p, "-");
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
  if (*p == '\0') return true;
  if (!take(p, ":")) return false;
  for (;;) {
    const char* item = p;
    if (!take(p, "p")) {
      const bool hasduration = takeduration(p, true);
      if (hasduration && take(p, "p")) {
        // <dur>p: the quarter is excluded.
        if (std::strncmp(item, "4p", 2) == 0) return false;
      } else {
        if (!hasduration) return false;
        static const char* const names[] = {"c#", "d#", "f#", "g#", "a#", "c", "d", "e", "f", "g", "a", "b"};
        bool named = false;
        for (const char* n : names)
          if ((named = take(p, n))) break;
        if (!named) return false;
        take(p, ".");
        if (std::isdigit(static_cast<unsigned char>(*p))) {
          int octave = 0;
          while (std::isdigit(static_cast<unsigned char>(*p))) octave = octave * 10 + (*p++ - '0');
          if (octave > 10 || octave == 5) return false;
        }
      }
    }
    if (*p == '\0') return true;
    if (!take(p, ",")) return false;
  }
}

// The output of a conversion: empty or a ringtone, followed by the error
// line exactly when reading failed (at `stoppedat` when it is known).
void checkringtone(std::string output, bool succeeded, const std::string& path, int32_t stoppedat,
                   bool positionknown = true) {
  FUZZ_CHECK(output.find('\0') == std::string::npos);
  if (!succeeded) {
    const std::string line = positionknown ? ringtone::errorline(path, stoppedat) : "";
    const size_t end = output.rfind(path + ringtone::errormark);
    FUZZ_CHECK(end != std::string::npos);
    if (positionknown) FUZZ_CHECK(output.compare(end, std::string::npos, line) == 0);
    output.resize(end);
  }
  if (!output.empty() && !isringtone(output.c_str())) {
    std::fprintf(stderr, "not a ringtone: %s\n", output.c_str());
    fuzz::failed("the output is a ringtone", __FILE__, __LINE__);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Input in = fuzz::splitinput(data, size);
  const std::string& path = inputpath();
  FILE* file = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(file != nullptr);
  if (!in.file.empty()) std::fwrite(in.file.data(), 1, in.file.size(), file);
  std::fclose(file);

  std::string output;
  int16_t result;
  int32_t stoppedat;
  {
    ringtone::StringOut text(output);
    ringtone::RtttlWriter writer(text);
    QuietConverter converter(path.c_str());
    FUZZ_CHECK(converter.getfile() != nullptr);
    if (in.source == fuzz::wholefile) converter.open(path.c_str(), nullptr, MidiFile::modereadall);
    if (in.source == fuzz::localwindow) converter.uselocalwindow();
    // Any melody channel, also those that match no note.
    converter.channel_ = static_cast<int16_t>(in.extra % 18 - 1);
    converter.top_ = (in.extra / 18) % 2 == 1;
    converter.setsink(writer);
    result = converter.run();
    stoppedat = converter.eventstart();
    if (!result) text.put(ringtone::errorline(path, stoppedat));
  }
  checkringtone(output, result != 0, path, stoppedat);

  // The whole conversion from memory, with the options the reader's option
  // word stands for here: a ringtone again, or nothing, or the error line.
  ringtone::Options options;
  options.channel = static_cast<int16_t>(in.extra % 18 - 1);
  options.automatic = (in.options & 0x01) != 0;
  options.top = (in.options & 0x02) != 0;
  options.fit = (in.options & 0x04) != 0;
  options.trim = (in.options & 0x08) != 0;
  if ((in.options & 0x10) != 0) options.notes = 1 + (in.options >> 8 & 0x0F);
  if ((in.options & 0x20) != 0) options.startms = 250 * (in.options >> 12);
  if ((in.options & 0x40) != 0) options.transpose = static_cast<int16_t>((in.options >> 8) - 128);
  if ((in.options & 0x80) != 0) options.track = static_cast<int16_t>(1 + (in.options >> 12));
  std::string converted;
  std::string messages;
  const int code = ringtone::convertmemory(in.file.empty() ? nullptr : in.file.data(), in.file.size(), path, options,
                                           converted, messages);
  FUZZ_CHECK(code == 0 || code == 1);
  checkringtone(converted, code == 0, path, stoppedat, false);
  return 0;
}
