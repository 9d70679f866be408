// Fuzz target: the option words. The input is the words, one a line, up to
// the first NUL byte, and after it a MIDI file (a small song of the target's
// own when there is none). Words that are refused say why; words that are
// taken give options in their ranges, and the conversion of the file with
// them writes a text the project's own readers read back (the lenient check
// finds nothing in an RTTTL text), or nothing and says why.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "ringtone/conversionoptions.h"
#include "ringtone/convert.h"
#include "ringtone/formats.h"
#include "ringtone/rtttlcheck.h"

namespace {

// Format 1, division 96: a tempo of 100 bpm and channel 1's tune, c d, an
// eighth rest, e f, in quarters; in track 2 a chord held on channel 2.
const uint8_t song[] = {
    0x4d, 0x54, 0x68, 0x64, 0,    0,    0,    6,    0,    1,    0,    2,  0,    96,                 // MThd
    0x4d, 0x54, 0x72, 0x6b, 0,    0,    0,    0x2b,                                                 // MTrk
    0x00, 0xff, 0x51, 0x03, 0x09, 0x27, 0xc0,                                                       // tempo 600000
    0x00, 0x90, 60,   80,   0x60, 0x80, 60,   0,    0x00, 0x90, 62,   80, 0x60, 0x80, 62,   0,      // c d
    0x30, 0x90, 64,   80,   0x60, 0x80, 64,   0,    0x00, 0x90, 65,   80, 0x60, 0x80, 65,   0,      // rest, e f
    0x00, 0xff, 0x2f, 0x00,                                                                         // end
    0x4d, 0x54, 0x72, 0x6b, 0,    0,    0,    0x15,                                                 // MTrk
    0x00, 0x91, 48,   60,   0x00, 0x91, 52,   60,   0x83, 0x60, 0x81, 48, 0,    0x00, 0x81, 52, 0,  // chord
    0x00, 0xff, 0x2f, 0x00,                                                                         // end
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  std::vector<std::string> words;
  for (size_t at = 0; at < input.size() && at < nul;) {
    const size_t end = std::min(input.find('\n', at), nul);
    words.push_back(input.substr(at, end - at));
    at = end == nul ? nul : end + 1;
  }
  ringtone::Options options;
  std::string problem, warning;
  if (!ringtone::parseoptions(words, options, problem, warning)) {
    FUZZ_CHECK(!problem.empty());
    return 0;
  }
  FUZZ_CHECK(options.track >= 0 && options.track <= 32767);
  FUZZ_CHECK(options.transpose >= -127 && options.transpose <= 127);
  FUZZ_CHECK(options.notes == -1 || (options.notes >= 1 && options.notes <= 1000000));
  FUZZ_CHECK(options.bpm >= 0 && options.bpm <= 32767);
  FUZZ_CHECK(options.startms >= 0 && options.lengthms >= -1);
  FUZZ_CHECK(ringtone::isformat(options.format));

  const bool own = nul == std::string::npos;
  const uint8_t* file = own ? song : data + nul + 1;
  const size_t length = own ? sizeof song : size - nul - 1;
  std::string output, messages;
  const int code = ringtone::convertmemory(file, length, "song.mid", options, output, messages);
  FUZZ_CHECK(code == 0 || code == 1);
  if (code != 0) return 0;  // a damaged file: its error line follows the text
  if (output.empty()) {
    FUZZ_CHECK(!messages.empty());
    return 0;
  }
  if (!ringtone::isparsed(options.format)) return 0;
  ringtone::Ringtone tone;
  std::string why;
  FUZZ_CHECK(ringtone::parsemelody(options.format, output, false, tone, why));
  if (options.format == "rtttl")
    for (const ringtone::Finding& f : ringtone::checkrtttl(output)) FUZZ_CHECK(f.strictonly);
  return 0;
}
