// cantorix-rtttl2wav: the sound of a ringtone (RTTTL, iMelody or Flipper Music
// Format) as a WAV file, or FLAC or Ogg Vorbis by the output's extension:
// the square wave of a phone's buzzer, or with -sine a softer sine, at the
// pitches and lengths the text gives.
//   cantorix-rtttl2wav [options] in.txt out.wav   ("-" for standard input or output)
//
// The last 15 ms of every note are silent (the second half of a note
// shorter than 30 ms), so that repeated notes are heard apart; rests are
// silence. Every note starts at the sample nearest to its time in the text,
// so the rounding never adds up over the tune. A ringtone of over an hour is
// refused: it is no ringtone, and its sound would fill the disk.
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/commandline.h"
#include "cli/messages.h"
#include "cli/outputfile.h"
#include "ringtone/formats.h"
#include "ringtone/ringtone.h"
#include "ringtone/tables.h"
#include "tools/ringtonefile.h"
#include "tools/toolsupport.h"

namespace {

constexpr double gapms = 15;
constexpr double longestms = 3600 * 1000.0;
constexpr float amplitude = 0.5f;  // half of full scale: loud, never clipped
constexpr double rampms = 2;       // the sine fades in and out this fast, without a click
constexpr double pi = 3.14159265358979323846;

struct Settings {
  bool sine = false;
  long rate = 44100;
  bool octave4 = false;
  std::string format;  // empty: told by the text
  std::string type;    // empty: told by the output's name
};

// The container and encoding by name, and the extensions that choose them.
struct Type {
  const char* name;
  const char* extensions[2];
  int format;
};
const Type types[] = {
    {"wav", {".wav", ".wave"}, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    {"flac", {".flac", nullptr}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    {"ogg", {".ogg", ".oga"}, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
};

const Type* typenamed(const std::string& name) {
  for (const Type& t : types)
    if (name == t.name) return &t;
  return nullptr;
}

// The extension of a file's name, lowered: ".wav" for "Song.WAV"; empty
// when its last part has no dot after its first character.
std::string extensionof(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= base) return "";
  std::string extension = path.substr(dot);
  for (char& c : extension) c = ringtone::lower(c);
  return extension;
}

// By extension: WAV for standard output and a name without one, nullptr
// for an extension of no type.
const Type* typeofpath(const std::string& extension) {
  if (extension.empty()) return &types[0];
  for (const Type& t : types)
    for (const char* e : t.extensions)
      if (e != nullptr && extension == e) return &t;
  return nullptr;
}

// ".wav, .wave, .flac, .ogg or .oga".
std::string extensionlist() {
  std::vector<std::string> all;
  for (const Type& t : types)
    for (const char* e : t.extensions)
      if (e != nullptr) all.push_back(e);
  std::string text;
  for (size_t i = 0; i < all.size(); ++i) text += (i == 0 ? "" : i + 1 == all.size() ? " or " : ", ") + all[i];
  return text;
}

// libsndfile writes through the output file's stream, which can seek: the
// WAV header is completed at the end.
sf_count_t vlength(void* user) {
  FILE* f = static_cast<FILE*>(user);
  const off_t here = ftello(f);
  if (fseeko(f, 0, SEEK_END) != 0) return -1;
  const off_t end = ftello(f);
  fseeko(f, here, SEEK_SET);
  return end;
}
sf_count_t vseek(sf_count_t offset, int whence, void* user) {
  FILE* f = static_cast<FILE*>(user);
  return fseeko(f, static_cast<off_t>(offset), whence) == 0 ? ftello(f) : -1;
}
sf_count_t vread(void* data, sf_count_t count, void* user) {
  return static_cast<sf_count_t>(std::fread(data, 1, static_cast<size_t>(count), static_cast<FILE*>(user)));
}
sf_count_t vwrite(const void* data, sf_count_t count, void* user) {
  return static_cast<sf_count_t>(std::fwrite(data, 1, static_cast<size_t>(count), static_cast<FILE*>(user)));
}
sf_count_t vtell(void* user) { return ftello(static_cast<FILE*>(user)); }

// An output that cannot seek back (a pipe, standard output) gets the sound
// as it is made, never held whole: libsndfile writes FLAC and Ogg Vorbis as
// streams, and WAV, whose header it would complete at the end, is written as
// its header, made here with the length known in advance, then the samples
// (libsndfile's raw 16-bit little-endian ones, the WAV file's data).
sf_count_t streamseek(sf_count_t offset, int whence, void* user) {
  return offset == 0 && whence == SEEK_CUR ? ftello(static_cast<FILE*>(user)) : -1;
}
sf_count_t streamlength(void*) { return -1; }

void putle(std::string& bytes, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
}

// The 44 bytes of a mono 16-bit PCM WAV file's header, as libsndfile writes it.
std::string wavheader(long rate, uint32_t frames) {
  const uint32_t data = frames * 2;
  std::string h = "RIFF";
  putle(h, 36 + data, 4);
  h += "WAVEfmt ";
  putle(h, 16, 4);
  putle(h, 1, 2);  // PCM
  putle(h, 1, 2);  // one channel
  putle(h, static_cast<uint32_t>(rate), 4);
  putle(h, static_cast<uint32_t>(rate) * 2, 4);
  putle(h, 2, 2);   // bytes per frame
  putle(h, 16, 2);  // bits per sample
  h += "data";
  putle(h, data, 4);
  return h;
}

// Samples go out in blocks; false once libsndfile has failed.
class Samples {
 public:
  explicit Samples(SNDFILE* file) : file_(file) {}
  void put(float value) {
    block_[used_++] = value;
    if (used_ == blocksize) flush();
  }
  void silence(int64_t n) {
    for (int64_t i = 0; i < n; ++i) put(0.0f);
  }
  bool flush() {
    if (ok_ && used_ > 0)
      ok_ = sf_write_float(file_, block_, static_cast<sf_count_t>(used_)) == static_cast<sf_count_t>(used_);
    used_ = 0;
    return ok_;
  }

 private:
  static constexpr size_t blocksize = 4096;
  SNDFILE* file_;
  float block_[blocksize];
  size_t used_ = 0;
  bool ok_ = true;
};

int64_t sampleat(double ms, long rate) { return std::llround(ms * static_cast<double>(rate) / 1000.0); }

// One note of `count` samples, its phase from 0 so that it starts on a
// rising edge.
void playnote(Samples& out, double hz, int64_t count, const Settings& s) {
  const double step = hz / static_cast<double>(s.rate);
  const double ramp = rampms * static_cast<double>(s.rate) / 1000.0;
  double phase = 0;
  for (int64_t i = 0; i < count; ++i) {
    float value;
    if (s.sine) {
      const double edge = std::min({1.0, static_cast<double>(i) / ramp, static_cast<double>(count - i) / ramp});
      value = static_cast<float>(amplitude * edge * std::sin(2 * pi * phase));
    } else {
      value = phase < 0.5 ? amplitude : -amplitude;
    }
    out.put(value);
    phase += step;
    phase -= std::floor(phase);
  }
}

// The whole sound: silence up to each note, the note up to its gap.
bool render(Samples& out, const ringtone::Ringtone& tone, const Settings& s) {
  int64_t at = 0;
  for (const ringtone::Sounding& n : ringtone::schedule(tone)) {
    const double gap = n.lengthms < 2 * gapms ? n.lengthms / 2 : gapms;
    const int64_t start = sampleat(n.startms, s.rate);
    const int64_t stop = sampleat(n.startms + n.lengthms - gap, s.rate);
    out.silence(start - at);
    playnote(out, n.frequency, stop - start, s);
    at = stop;
  }
  out.silence(sampleat(ringtone::lengthms(tone), s.rate) - at);
  return out.flush();
}

int preview(const char* inname, const char* outname, Settings s) {
  cli::Input input;
  std::string text;
  cli::Problem problem;
  if (!tools::readringtone(inname, input, text, problem)) {
    cli::report(problem);
    return 1;
  }
  const std::string format = s.format.empty() ? ringtone::detectformat(text) : s.format;
  ringtone::Ringtone tone;
  std::string why;
  if (!ringtone::parsemelody(format, text, s.octave4, tone, why)) {
    cli::say(std::string(std::strcmp(inname, "-") == 0 ? "standard input" : inname) + ": " + why);
    return 1;
  }
  if (ringtone::lengthms(tone) > longestms) {
    cli::say(std::string(inname) + ": the ringtone lasts over an hour; cantorix-rtttl2wav writes at most an hour");
    return 1;
  }
  const Type& type = *typenamed(s.type);
  cli::OutputFile output;
  if (!output.open(outname, &input, cli::OutputFile::sequential)) {
    cli::report(output.problem());
    return 1;
  }
  SF_INFO info{};
  info.samplerate = static_cast<int>(s.rate);
  info.channels = 1;
  info.format = type.format;
  SF_VIRTUAL_IO io{vlength, vseek, vread, vwrite, vtell};
  if (output.direct()) {
    io.get_filelen = streamlength;
    io.seek = streamseek;
    if ((type.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV) {
      const int64_t frames = sampleat(ringtone::lengthms(tone), s.rate);
      const std::string header = wavheader(s.rate, static_cast<uint32_t>(frames));
      std::fwrite(header.data(), 1, header.size(), output.stream());
      info.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
    }
  }
  SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, output.stream());
  if (file == nullptr) {
    cli::say(output.name() + ": " + sf_strerror(nullptr));
    return 1;
  }
  bool ok;
  {
    Samples out(file);
    ok = render(out, tone, s);
  }
  if (!ok) cli::say(output.name() + ": " + sf_strerror(file));
  if (sf_close(file) != 0) ok = false;
  if (!ok) return 1;  // the output file is discarded
  if (!output.commit()) {
    cli::report(output.problem());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  cli::setprogram("cantorix-rtttl2wav");
  const cli::Usage usage{
      "cantorix-rtttl2wav",
      "[options] in.txt out.wav",
      {{"sine", 0, nullptr, "a sine wave instead of the buzzer's square wave"},
       {"rate", 0, "N", "samples per second, 8000 to 192000 (44100)", "a number 8000 to 192000"},
       {"format", 0, "NAME", "the text's format (told by the text)", "a format", ringtone::parsednames},
       {"octave4", 0, nullptr, "RTTTL octaves as most players number them (c4 is middle C)"},
       {"type", 0, "TYPE", "wav, flac or ogg (by default told by the output's extension)", "wav, flac or ogg"}}};
  cli::CommandLine line(usage, argc, argv);
  Settings s;
  while (line.next()) {
    const char* value = line.value();
    switch (line.option()) {
      case 0:
        s.sine = true;
        break;
      case 1:
        if (value == nullptr || !tools::parsenumber(value, 8000, 192000, s.rate)) return line.refusevalue();
        break;
      case 2:
        if (value == nullptr || !ringtone::isparsed(value)) return line.refusevalue();
        s.format = value;
        break;
      case 3:
        s.octave4 = true;
        break;
      default:
        if (value == nullptr || typenamed(value) == nullptr) return line.refusevalue();
        s.type = value;
        break;
    }
  }
  if (line.stop() == cli::CommandLine::help) {
    cli::writehelp(usage, stdout);
    cli::Problem problem;
    return cli::flushstdout(problem) ? 0 : 1;
  }
  if (line.stop() != cli::CommandLine::ended) return line.finish();
  if (line.operandcount() != 2) return line.misuse();
  const char* outname = line.operand(1);
  if (s.type.empty()) {
    const std::string extension = std::strcmp(outname, "-") == 0 ? "" : extensionof(outname);
    const Type* type = typeofpath(extension);
    if (type == nullptr) {
      cli::say(std::string(outname) + ": cannot write a " + extension + " file (the output's name ends in " +
               extensionlist() + ", or -type names the type)");
      return 1;
    }
    s.type = type->name;
  }
  return preview(line.operand(0), outname, s);
}
