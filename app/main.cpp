// cantorix: writes the melody of a Standard MIDI File as an RTTTL ringtone.
//   cantorix [-channel #] file.mid [file.txt]
//   cantorix -version

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/rtttlconverter.h"
#include "midi/midifile.h"

namespace {

void usage() {
  std::fputs("usage: cantorix [-channel #] file.mid [file.txt]\n", stdout);
  std::fputs("options:\n", stdout);
  std::fputs("-channel\tassume melody in channel # (first track that contains this channel)\n", stdout);
}

// The system's report for a file that cannot be opened or written.
void systemerror(const char* name, int code) { std::fprintf(stderr, "%s: %s\n", name, std::strerror(code)); }

// MIDI channel 1-16 as typed, to the index 0-15. Any number is taken, in 16
// bits; one outside 1-16 simply matches no note.
int16_t channelindex(const char* text) {
  const long number = std::strtol(text, nullptr, 10);
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(number) - 1u));
}

// Writes out what is still buffered and closes the output unless it is
// standard output; 0 (after reporting why) when the ringtone did not all reach it.
int16_t finishoutput(const char* name) {
  errno = 0;
  bool ok = std::fflush(out) == 0 && std::ferror(out) == 0;
  int code = errno != 0 ? errno : EIO;  // an earlier failed write may have left no errno
  if (out != stdout && std::fclose(out) != 0 && ok) {
    ok = false;
    code = errno;
  }
  if (!ok) systemerror(name != nullptr ? name : "standard output", code);
  return ok ? 1 : 0;
}

// Converts one file; the converter lives until the output has been closed.
int convert(const char* midiname, const char* outname, int16_t channel) {
  RtttlConverter converter(midiname);
  if (converter.getfile() == nullptr) {
    systemerror(midiname, errno);
    return 1;
  }
  out = outname != nullptr ? std::fopen(outname, "w") : stdout;
  if (out == nullptr) {
    systemerror(outname, errno);
    return 1;
  }
  converter.channel_ = channel;
  int result = 0;
  if (!converter.run()) {
    std::fprintf(out, "%s: midi error at 0x%04lx\n", midiname,
                 static_cast<unsigned long>(static_cast<uint32_t>(converter.eventstart())));
    result = 1;
  }
  if (!finishoutput(outname)) result = 1;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  int16_t channel = 0;
  char** arg = argv + 1;
  char** const end = argv + argc;

  while (arg < end && (*arg)[0] == '-') {
    if (std::strncmp(*arg, "-version", 2) == 0) {
      std::printf("%s\n", MidiFile::version());
      if (++arg == end) return 0;
    } else if (std::strncmp(*arg, "-channel", 4) == 0) {
      if (++arg == end) {
        std::fputs("option -channel requires channel number 1-16\n", stderr);
      } else {
        channel = channelindex(*arg++);
      }
    } else {
      std::printf("invalid option %s\n", *arg);
      usage();
      return 1;
    }
  }
  if (arg == end) {
    usage();
    return 1;
  }
  const char* midiname = *arg++;
  const char* outname = arg < end ? *arg : nullptr;
  return convert(midiname, outname, channel);
}
