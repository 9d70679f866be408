// The round trip through both programs: for a ringtone as cantorix writes
// it, cantorix of cantorix-rtttl2mid's MIDI file gives back the same text. Checked
// over melodies from a fixed-seed generator that covers every duration,
// dotted or not, every MIDI note, rests of every length before any note,
// names up to 10 characters and every tempo cantorix can write.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ringtone/tables.h"
#include "tests/support/fixtures.h"

namespace {

std::string tool(const std::string& name) { return std::string(CANTORIX_TOOLS_DIR) + "/" + name; }

using ringtone::Duration;
using ringtone::durations;
using ringtone::pitchnames;
// durations[] ends with the dotted 32nd, which cantorix never writes.
constexpr int writtendurations = 11;

struct Note {
  int gap;  // 32nds of silence before the note
  int pitch;
  Duration duration;
};

struct Melody {
  std::string name;
  int32_t bpm;
  std::vector<Note> notes;
};

int uniform(std::mt19937& rng, int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

// The b= that a tempo near `bpm` beats per minute comes back as.
int nearestbpm(int bpm) {
  const int tempo = (60000000 + bpm / 2) / bpm;
  return (60000000 + tempo / 2) / tempo;
}

Melody generate(std::mt19937& rng, int lowestpitch) {
  static const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -_!#.";
  Melody m;
  const int namelength = uniform(rng, 0, 10);
  for (int i = 0; i < namelength; ++i) m.name += letters[static_cast<size_t>(uniform(rng, 0, 67))];
  // cantorix writes b = 60000000 / tempo rounded to nearest, for common
  // tempi or extreme ones, up to what its 16-bit field shows.
  const int near = uniform(rng, 0, 1) ? uniform(rng, 25, 900) : uniform(rng, 4, 32751);
  m.bpm = nearestbpm(near);
  const int count = uniform(rng, 1, 40);
  for (int i = 0; i < count; ++i) {
    const int gap = uniform(rng, 0, 2) == 0 ? uniform(rng, 1, 100) : 0;
    const size_t d = static_cast<size_t>(uniform(rng, 0, writtendurations - 1));
    m.notes.push_back({gap, uniform(rng, lowestpitch, 127), durations[d]});
  }
  return m;
}

// A gap as the writers split it: whole to 32nd rests, the longest first;
// the duration numbers (1 to 32).
std::vector<int> restpieces(int gap) {
  std::vector<int> numbers;
  for (int c = 32; gap > 0;) {
    if (c > gap) {
      c /= 2;
      continue;
    }
    numbers.push_back(32 / c);
    gap -= c;
  }
  return numbers;
}

// A gap as cantorix writes it: a quarter rest as p.
std::string rests(int gap) {
  std::string out;
  for (int number : restpieces(gap)) out += (number == 4 ? std::string("p") : std::to_string(number) + "p") + ",";
  return out;
}

// The text with octaves numbered from `defaultoctave` up; cantorix numbers
// them so that note 60 lies in octave 5, most players in octave 4.
std::string render(const Melody& m, int octaveshift) {
  const int defaultoctave = 5 - octaveshift;
  std::string items;
  for (const Note& n : m.notes) {
    items += rests(n.gap) + std::to_string(n.duration.number) + pitchnames[n.pitch % 12];
    if (n.duration.dotted) items += ".";
    const int octave = n.pitch / 12 - octaveshift;
    if (octave != defaultoctave) items += std::to_string(octave);
    items += ",";
  }
  items.pop_back();
  return m.name + ":d=4,o=" + std::to_string(defaultoctave) + ",b=" + std::to_string(m.bpm) + ":" + items;
}

// cantorix-rtttl2mid, then cantorix; the ringtone that comes back.
std::string roundtrip(const std::string& ringtone, const std::vector<std::string>& options,
                      const std::string& format = "rtttl") {
  TempFile in(Bytes(ringtone.begin(), ringtone.end()), ".txt");
  TempFile midi;
  std::vector<std::string> argv{tool("cantorix-rtttl2mid")};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(in.path());
  argv.push_back(midi.path());
  const RunResult written = runprogram(argv);
  EXPECT_EQ(written.code, 0) << ringtone << "\n" << written.err;
  EXPECT_EQ(written.err, "") << ringtone;
  const RunResult converted = runprogram({CANTORIX_BIN, "-format", format, midi.path()});
  EXPECT_EQ(converted.code, 0) << ringtone << "\n" << converted.err;
  return converted.out;
}

TEST(ToolRoundTrip, GeneratedMelodiesComeBackUnchanged) {
  std::mt19937 rng(20240611);
  for (int i = 0; i < 300; ++i) {
    const std::string ringtone = render(generate(rng, 0), 0);
    ASSERT_EQ(roundtrip(ringtone, {}), ringtone) << "melody " << i;
  }
}

// The same melodies written with the players' octaves come back in
// cantorix's (note 0 to 11 have no octave there and are left out).
TEST(ToolRoundTrip, MelodiesInPlayerOctavesComeBackInConverterOctaves) {
  std::mt19937 rng(20240612);
  for (int i = 0; i < 100; ++i) {
    const Melody m = generate(rng, 12);
    ASSERT_EQ(roundtrip(render(m, 1), {"-octave4"}), render(m, 0)) << "melody " << i;
  }
}

// Texts cantorix itself does not write but reads back whole: a ringtone
// that ends in rests, and over an hour of rests between two notes (a single
// delta time that long would end the reader's track and lose the 4d).
TEST(ToolRoundTrip, FinalRestsAndLongRestsComeBack) {
  std::string hour;
  for (int i = 0; i < 1000; ++i) hour += "1p,";  // 1000 whole rests at b=60: 66 minutes
  const std::string cases[] = {
      "x:d=4,o=5,b=120:4c,2p",
      "x:d=4,o=5,b=120:4c,p,8p,32p",
      "x:d=4,o=5,b=120:2p,4c,1p",
      "x:d=4,o=5,b=60:4c," + hour + "4d",
      "x:d=4,o=5,b=60:4c," + hour + hour + "4d,1p",
  };
  for (const std::string& ringtone : cases) EXPECT_EQ(roundtrip(ringtone, {}), ringtone);
}

// The melodies as the other formats that cantorix-rtttl2mid reads write them:
// octave prefixes from *0 (MIDI 24), sharps before the letter, rests split
// into whole to 32nd rests; FMF with scientific octaves and the dot last.
// iMelody's duration digit: 0 for a whole note (1) to 5 for a 32nd.
int imelodydigit(int number) {
  int digit = 0;
  while ((1 << digit) < number) ++digit;
  return digit;
}

std::string renderimelody(const Melody& m) {
  static const char* const names[12] = {"c", "#c", "d", "#d", "e", "f", "#f", "g", "#g", "a", "#a", "b"};
  std::string items;
  for (const Note& n : m.notes) {
    for (int number : restpieces(n.gap)) items += "r" + std::to_string(imelodydigit(number));
    items += "*" + std::to_string(n.pitch / 12 - 2) + names[n.pitch % 12];
    items += std::to_string(imelodydigit(n.duration.number));
    if (n.duration.dotted) items += ".";
  }
  const std::string name = m.name.empty() ? "" : "NAME:" + m.name + "\r\n";
  return "BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\n" + name + "BEAT:" + std::to_string(m.bpm) +
         "\r\nMELODY:" + items + "\r\nEND:IMELODY\r\n";
}

std::string renderfmf(const Melody& m) {
  static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  std::string items;
  for (const Note& n : m.notes) {
    for (int number : restpieces(n.gap)) items += std::to_string(number) + "P, ";
    items += std::to_string(n.duration.number) + names[n.pitch % 12] + std::to_string(n.pitch / 12 - 1);
    if (n.duration.dotted) items += ".";
    items += ", ";
  }
  items.resize(items.size() - 2);
  return "Filetype: Flipper Music Format\nVersion: 0\nBPM: " + std::to_string(m.bpm) +
         "\nDuration: 4\nOctave: 4\nNotes: " + items + "\n";
}

// cantorix -format X, cantorix-rtttl2mid, cantorix -format X: the same text, for
// melodies within what each format can say (octaves from MIDI 24 on, an
// iMelody BEAT of 25 to 900).
TEST(ToolRoundTrip, IMelodyAndFmfComeBackUnchanged) {
  std::mt19937 rng(20240613);
  for (int i = 0; i < 100; ++i) {
    Melody m = generate(rng, 24);
    if (m.bpm < 25 || m.bpm > 900) m.bpm = nearestbpm(uniform(rng, 25, 900));
    const std::string imelody = renderimelody(m);
    ASSERT_EQ(roundtrip(imelody, {}, "imelody"), imelody) << "melody " << i;
    m.name.clear();  // FMF has no name
    const std::string fmf = renderfmf(m);
    ASSERT_EQ(roundtrip(fmf, {"-format", "fmf"}, "fmf"), fmf) << "melody " << i;
  }
}

}  // namespace
