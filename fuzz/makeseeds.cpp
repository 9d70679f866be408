// Writes the seed corpus of the fuzz targets: small hand-made files, one per
// event kind and chunk layout, and songs of 40-100 KB written by the
// library's writer, each behind the three bytes that steer a run (see
// fuzzsupport.h). Run it with the corpus directory to make the seeds again:
//   fuzz_makeseeds fuzz/corpus
// Files named seed-* are rewritten; the regression-* cases are left alone.

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "midi/midiwriter.h"
#include "tests/support/fixtures.h"

namespace {

struct Seed {
  std::string name;
  Bytes file;
};

Bytes repeat(const Bytes& piece, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

Bytes filled(size_t n, uint8_t value) { return Bytes(n, value); }

const Bytes eot = hex("00 ff 2f 00");

std::vector<Seed> seeds() {
  std::vector<Seed> s;
  s.push_back({"no-tracks", mthd(0, 0, 96)});
  // The worked example of the note writer: name, tempo, notes, a rest, a dotted quarter.
  s.push_back({"melody", smf(0, 96,
                             {cat({hex(R"(
      00 ff 03 09 54 65 73 74 3a 53 6f 6e 67   # trackname Test:Song
      00 ff 51 03 09 27 c0                     # tempo 600000
      00 90 3c 40  60 80 3c 40                 # c, note off 8n
      00 90 3e 40  30 3e 00                    # d, running status, velocity 0
      30 90 40 40  81 40 40 00                 # rest, e
      00 48 40  30 48 00                       # c6
      00 43 40  81 10 43 00                    # g dotted)"),
                                   eot})})});
  s.push_back({"channel-messages", smf(0, 96,
                                       {cat({hex(R"(
      00 a1 3c 20          # poly pressure
      00 b1 00 01 00 01 02 00 02 03 00 04 04 00 05 05 00 06 06 00 07 07
      00 0a 0a 00 0b 0b 00 20 20 00 40 40 00 5b 5b 00 5d 5d 00 60 60 00 61 61
      00 64 64 00 65 65 00 03 03 00 7f 7f    # every named controller and two others
      00 c1 05  00 06      # program change, running status
      00 d1 10  00 e1 00 40  00 7f 7f        # channel pressure, pitch bend
      00 91 ff 80  00 b1 07 90  00 c1 81     # values with bit 7 set)"),
                                             eot})})});
  s.push_back({"pitchbend-range", smf(0, 96,
                                      {cat({hex(R"(
      00 b0 65 00 00 b0 64 00 00 b0 06 02    # recognised
      00 b0 65 00 00 64 00 00 06 02          # running status: three controllers
      00 b0 65 05 00 b0 64 00 00 b0 06 02    # another parameter
      00 b0 65 00 00 b0 64 00)"),
                                            eot})})});
  s.push_back({"meta-events", smf(1, 480,
                                  {cat({hex(R"(
      00 ff 00 02 00 07          # sequence number
      00 ff 01 04 74 65 78 74    # text
      00 ff 02 01 43  00 ff 03 01 54  00 ff 04 01 49  00 ff 05 01 4c
      00 ff 06 01 4d  00 ff 07 01 43  00 ff 08 01 38  00 ff 0f 00
      00 ff 20 01 05  00 ff 20 02 05 05  00 ff 21 01 01
      00 ff 51 03 07 a1 20  00 ff 51 04 07 a1 20 00  00 ff 51 03 00 00 00
      00 ff 54 05 61 02 03 04 05  00 ff 54 04 01 02 03 04
      00 ff 58 04 06 03 18 08  00 ff 58 04 04 0f 18 08
      00 ff 59 02 fe 01  00 ff 59 02 08 00
      00 ff 7f 03 00 00 41       # sequencer specific)"),
                                        eot, hex("00 90 3c 40  # garbage after the end of track")})})});
  s.push_back({"sysex", smf(0, 96,
                            {cat({hex(R"(
      00 f0 05 7e 7f 09 01 f7                    # GM system on, counted
      00 f0 7e 7f 09 01 f7                       # uncounted
      00 f0 0a 41 10 42 12 40 00 7f 00 41 f7     # GS reset
      00 f0 0a 41 11 42 12 40 00 7f 7f 42 f7     # GS reset 7f, device 11
      00 f0 08 43 10 4c 00 00 7e 00 f7           # XG system on
      00 f7 03 01 02 f7                          # second form
      00 f0 03 43 12 f7                          # other)"),
                                  eot})})});
  s.push_back({"large-items", smf(0, 96,
                                  {cat({hex("00 f0 88 00"), filled(1023, 0x11), hex("f7"), hex("00 ff 01 88 00"),
                                        filled(1024, 0x41), hex("00 f0"), filled(40, 0x22), hex("f7"), eot})})});
  s.push_back({"system-messages", smf(0, 96,
                                      {cat({hex(R"(
      00 90 3c 40  00 f2 10 20  00 f3 05  00 f6  00 f8  00 fa  00 fb  00 fc  00 fe
      00 3c 00     # running status survives them)"),
                                            eot})})});
  s.push_back(
      {"format1-tracks", smf(1, 192,
                             {cat({hex("00 ff 03 05 54 69 74 6c 65  00 ff 51 03 06 1a 80"), eot}),
                              cat({hex("00 c0 18  00 90 3c 64  83 00 80 3c 00  00 90 3e 64  83 00 3e 00"), eot}),
                              cat({hex("00 99 24 64  60 89 24 00  00 99 26 64  60 26 00"), eot})})});
  s.push_back(
      {"format2", smf(2, 96, {cat({hex("00 90 3c 40 60 3c 00"), eot}), cat({hex("00 90 40 40 60 40 00"), eot})})});
  s.push_back({"wrapped-header", cat({filled(128, 0x00), mthd(0, 1, 96, hex("01 02 03 04")),
                                      mtrk(cat({hex("00 90 3c 40 60 3c 00"), eot}))})});
  s.push_back({"large-deltas",
               smf(1, 480,
                   {cat({hex("81 80 80 00 90 3c 40  60 3c 00"), eot}),
                    cat({hex("00 90 3c 40  88 80 80 00 3c 00"), eot}), cat({hex("00 90 3c 40  60 3c 00"), eot})})});
  s.push_back({"hour-pause",
               smf(0, 1, {cat({hex("00 ff 51 03 ff ff ff  00 90 3c 40  83 00 3c 00  00 90 3c 40  10 3c 00"), eot})})});
  s.push_back({"trailing-bytes", cat({smf(0, 96, {cat({hex("00 90 3c 40 60 3c 00"), eot})}), hex("00 01 02 03")})});
  s.push_back({"mixed-channels", smf(0, 96, {cat({hex("00 90 3c 40  00 91 40 40  60 80 3c 00  00 81 40 00"), eot})})});
  s.push_back({"empty-track", smf(1, 96, {Bytes{}, cat({hex("00 90 3c 40 60 3c 00"), eot})})});
  s.push_back(
      {"window-crossing", smf(0, 96, {cat({repeat(hex("00 90 3c 40 18 3c 00 00 90 3e 40 18 80 3e 00"), 150), eot})})});
  s.push_back({"chords-and-overlaps", smf(0, 96,
                                          {cat({hex(R"(
      00 90 3c 40 00 90 40 40 00 90 43 40  60 80 3c 00 00 80 40 00 00 80 43 00
      00 90 43 40 00 90 40 40 00 90 3c 40  60 43 00 00 40 00 00 3c 00
      00 90 3c 40  30 90 3e 40  30 80 3c 00  30 80 3e 00
      00 90 3c 40  30 90 3c 40  30 80 3c 00  30 80 3c 00
      00 90 00 40  01 80 00 00  00 90 7f 40  7f 80 7f 00)"),
                                                eot})})});
  s.push_back({"tempo-extremes", smf(0, 96,
                                     {cat({hex(R"(
      00 ff 51 03 00 00 00  00 90 3c 40  60 3c 00
      00 ff 51 03 00 00 01  00 90 3c 40  60 3c 00)"),
                                           eot})})});
  // A tempo of 1 microsecond per quarter note before the first note: the
  // beats per minute leave 16 bits.
  s.push_back({"tiny-tempo", smf(0, 96, {cat({hex("00 ff 51 03 00 00 01  00 90 3c 40 60 3c 00"), eot})})});
  s.push_back({"smpte-division", smf(0, 0xE728, {cat({hex("00 90 3c 40 60 3c 00"), eot})})});
  s.push_back({"zero-division", smf(0, 0, {cat({hex("00 90 3c 40 60 3c 00"), eot})})});
  // Files that fail, each in its own way.
  s.push_back({"truncated", [] {
                 Bytes f = smf(0, 96, {cat({hex("00 90 3c 40 60 3c 00"), eot})});
                 f.resize(f.size() - 5);
                 return f;
               }()});
  s.push_back({"missing-track", cat({mthd(1, 2, 96), mtrk(eot), hex("4d 54 68 64 00 00 00 00")})});
  s.push_back({"illegal-command", smf(0, 96, {cat({hex("00 3c 40"), eot})})});
  s.push_back({"unexpected-command", smf(0, 96, {cat({hex("00 90 3c 40 00 f1 00"), eot})})});
  s.push_back({"unterminated-sysex",
               cat({mthd(1, 2, 96), mtrk(cat({hex("00 f0 7e 7f 09 01"), filled(30, 0x01)})), mtrk(eot)})});
  s.push_back({"track-past-end", cat({mthd(0, 1, 96), hex("4d 54 72 6b 00 00 10 00  00 90 3c 40")})});
  // More tracks than 16-bit track numbers count: refused.
  s.push_back({"too-many-tracks", cat({mthd(1, 40000, 96), mtrk(cat({hex("00 90 3c 40 60 3c 00"), eot}))})});
  return s;
}

// ---- Songs ----

// What a song holds besides its music: a system exclusive sample dump, and a
// sequencer-specific meta event, each of the given number of data bytes (0: none).
struct SongShape {
  int bars;
  uint32_t sampledump;
  uint32_t sequencerdata;
};

constexpr int16_t division = 480;
constexpr uint32_t quarter = division;
constexpr uint32_t eighth = division / 2;

// Bytes of a sample dump or sequencer data: a slow 7-bit wave.
std::vector<uint8_t> wave(uint32_t n) {
  std::vector<uint8_t> out(n);
  for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((i * 7 + i / 64) & 0x7F);
  return out;
}

void text(MidiWriter& w, int16_t type, const std::string& t) {
  w.writemetatext(type, static_cast<uint16_t>(t.size()), t.c_str());
}

// Tempo, metre, key, markers and the large items.
void conductor(MidiWriter& w, const SongShape& shape) {
  w.starttrack();
  text(w, 0x03, "Seed Song");
  text(w, 0x02, "written by fuzz_makeseeds");
  w.writesmpteoffset(1, 0, 0, 2, 0, 0);
  w.writetimesignature(4, 4, 24, 8);
  w.writekeysignature(1, 0);  // G major
  w.writetempo(500000);
  w.writegmsystemon();
  if (shape.sampledump > 0) {
    // Sample Dump Standard data packet (7E dd 02 nn), then the samples and F7.
    std::vector<uint8_t> dump = wave(shape.sampledump);
    const uint8_t head[] = {0x7E, 0x00, 0x02, 0x00};
    for (size_t i = 0; i < sizeof head; ++i) dump[i] = head[i];
    dump.back() = 0xF7;
    w.writesysex(static_cast<uint32_t>(dump.size()), dump.data());
  }
  if (shape.sequencerdata > 0) {
    const std::vector<uint8_t> data = wave(shape.sequencerdata);
    w.writemetaevent(0x7F, static_cast<uint32_t>(data.size()), data.data());
  }
  for (int bar = 0; bar < shape.bars; bar += 8) {
    text(w, 0x06, bar % 16 == 0 ? "Verse" : "Chorus");
    // A ritardando into every eighth bar.
    w.adddeltatime(7 * 4 * quarter);
    w.writetempo(560000);
    w.adddeltatime(4 * quarter);
    w.writetempo(500000);
  }
  w.endtrack();
}

// A tune in G major, two bars long, as note numbers and eighths; 0 is a rest.
const int16_t tune[][2] = {{67, 2}, {71, 2}, {74, 3}, {72, 1}, {71, 2}, {69, 2}, {67, 4}, {0, 2}, {66, 2}};
const char* const syllables[] = {"la", "lo", "li", "le", "lu"};

void melody(MidiWriter& w, const SongShape& shape) {
  w.starttrack();
  text(w, 0x03, "Melody");
  w.writeprogramchange(0, 73);  // flute
  w.writemainvolume(0, 100);
  w.writepan(0, 70);
  w.writereverbdepth(0, 40);
  w.writepitchbendrange(0, 2);
  int syllable = 0;
  for (int pair = 0; pair < shape.bars / 2; ++pair) {
    for (const auto& n : tune) {
      const uint32_t length = static_cast<uint32_t>(n[1]) * eighth;
      if (n[0] == 0) {
        w.adddeltatime(length);
        continue;
      }
      const int16_t note = static_cast<int16_t>(n[0] + (pair % 4 == 3 ? 12 : 0));
      text(w, 0x05, syllables[syllable++ % 5]);
      w.writenoteon(0, note, static_cast<int16_t>(80 + pair % 20));
      if (n[1] >= 3) {
        // A little vibrato on the long notes, back to the centre at their end.
        for (int16_t step = 0; step < 4; ++step) {
          w.adddeltatime(eighth / 2);
          w.writepitchbend(0, static_cast<int16_t>(8192 + (step % 2 ? -200 : 200)));
        }
        w.adddeltatime(length - 2 * eighth);
        w.writepitchbend(0, 8192);
      } else {
        w.adddeltatime(length);
      }
      w.writenoteoff(0, note, 64);
    }
  }
  w.endtrack();
}

// Bass and chords follow the harmony G, Em, C, D, a bar each.
const int16_t roots[] = {43, 40, 36, 38};
const int16_t thirds[] = {4, 3, 4, 4};

void accompaniment(MidiWriter& w, const SongShape& shape) {
  w.starttrack();
  text(w, 0x03, "Bass");
  w.writeprogramchange(1, 33);
  for (int bar = 0; bar < shape.bars; ++bar) {
    const int16_t root = roots[bar % 4];
    for (int beat = 0; beat < 4; ++beat) {
      const int16_t note = beat == 2 ? static_cast<int16_t>(root + 7) : root;
      w.writenoteon(1, note, 90);
      w.adddeltatime(quarter - 20);
      w.writenoteoff(1, note, 0);
      w.adddeltatime(20);
    }
  }
  w.starttrack();
  text(w, 0x03, "Piano");
  w.writeprogramchange(2, 0);
  w.writeexpression(2, 90);
  for (int bar = 0; bar < shape.bars; ++bar) {
    const int16_t root = static_cast<int16_t>(roots[bar % 4] + 12);
    const int16_t chord[] = {root, static_cast<int16_t>(root + thirds[bar % 4]), static_cast<int16_t>(root + 7)};
    w.writesustain(2, 127);
    for (int half = 0; half < 2; ++half) {
      for (int16_t note : chord) w.writenoteon(2, note, 60);
      w.adddeltatime(2 * quarter - 10);
      for (int16_t note : chord) w.writenoteoff(2, note, 0);
      w.adddeltatime(10);
    }
    w.writesustain(2, 0);
  }
  w.endtrack();
}

void drums(MidiWriter& w, const SongShape& shape) {
  w.starttrack();
  text(w, 0x03, "Drums");
  for (int bar = 0; bar < shape.bars; ++bar) {
    for (int e = 0; e < 8; ++e) {
      const int16_t hit = e % 4 == 0 ? 36 : e % 4 == 2 ? 38 : 42;  // kick, snare, closed hi-hat
      w.writenoteon(9, 42, 50);
      if (hit != 42) w.writenoteon(9, hit, 100);
      w.adddeltatime(eighth);
      w.writenoteoff(9, 42, 0);
      if (hit != 42) w.writenoteoff(9, hit, 0);
    }
    if (bar % 8 == 7) {
      // A crash cymbal into the next part.
      w.writenoteon(9, 49, 110);
      w.writenoteoff(9, 49, 0);
    }
  }
  w.endtrack();
}

// A format 1 song of five tracks, as a sequencer would save it.
Bytes song(const SongShape& shape) {
  FILE* stream = std::tmpfile();
  if (stream == nullptr) return {};
  {
    MidiWriter w(nullptr, stream);
    w.writeheader(1, 0, division);
    conductor(w, shape);
    melody(w, shape);
    accompaniment(w, shape);
    drums(w, shape);
  }  // the writer completes the file here
  Bytes out;
  std::rewind(stream);
  for (int c; (c = std::fgetc(stream)) != EOF;) out.push_back(static_cast<uint8_t>(c));
  std::fclose(stream);
  return out;
}

void writeseed(const std::string& dir, const std::string& name, const Bytes& prefix, const Bytes& file) {
  writefile(dir + "/seed-" + name, cat({prefix, file}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s corpus-directory\n", argv[0]);
    return 1;
  }
  const std::string root = argv[1];
  for (const char* target : {"reader", "converter", "copier", "merger"})
    std::filesystem::create_directories(root + "/" + target);
  const std::vector<Seed> all = seeds();
  static const char* const sources[] = {"window", "whole", "local", "memory"};
  for (const Seed& seed : all) {
    // Reader, copier and merger: every buffer mode, no options.
    for (uint8_t source = 0; source < 4; ++source) {
      const Bytes prefix{source, 0x00, 0x00};
      for (const char* target : {"reader", "copier", "merger"})
        writeseed(root + "/" + target, seed.name + "-" + sources[source], prefix, seed.file);
    }
    // Converter: melody channel 1 (index 0) and the drum channel 10 (index 9).
    writeseed(root + "/converter", seed.name + "-channel1", Bytes{1 << 2, 0, 0}, seed.file);
    writeseed(root + "/converter", seed.name + "-channel10", Bytes{10 << 2, 0, 0}, seed.file);
  }
  // Songs with items of 64 KiB and more: a sample dump, read from a stream
  // (and, by the copier, from a memory block), and sequencer data, read from
  // a memory block (by the copier also undecoded).
  const Bytes sampledump = song({24, 66000, 0}), sequencerdata = song({16, 0, 66000});
  const Bytes window{0, 0, 0}, memory{3, 0, 0}, rawmemory{3, 0x04, 0x00};  // rawsystem
  for (const char* target : {"reader", "merger"}) {
    writeseed(root + "/" + target, "song-sampledump-window", window, sampledump);
    writeseed(root + "/" + target, "song-sequencerdata-memory", memory, sequencerdata);
  }
  writeseed(root + "/copier", "song-sampledump-memory", memory, sampledump);
  writeseed(root + "/copier", "song-sequencerdata-memory", memory, sequencerdata);
  writeseed(root + "/copier", "song-sequencerdata-raw", rawmemory, sequencerdata);
  writeseed(root + "/converter", "song-sampledump-channel1", Bytes{1 << 2, 0, 0}, sampledump);
  writeseed(root + "/converter", "song-sequencerdata-channel10", Bytes{10 << 2, 0, 0}, sequencerdata);
  // The option bits on the files that use them most.
  const std::vector<std::pair<std::string, uint16_t>> options = {
      {"generic", 0x000D},   // generic controllers, meta and sysex
      {"raw", 0x07F0},       // every raw bit
      {"rawsysex", 0x0408},  // raw system with generic sysex
      {"skiptracks", 0x0002},
  };
  for (const Seed& seed : all) {
    if (seed.name != "channel-messages" && seed.name != "meta-events" && seed.name != "sysex" &&
        seed.name != "large-items" && seed.name != "system-messages")
      continue;
    for (const auto& [label, bits] : options) {
      const Bytes prefix{0x00, static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)};
      for (const char* target : {"reader", "copier", "merger"})
        writeseed(root + "/" + target, seed.name + "-" + label, prefix, seed.file);
    }
  }
  return 0;
}
