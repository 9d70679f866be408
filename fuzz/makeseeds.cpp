// Writes the seed corpus of the fuzz targets: small hand-made files, one per
// event kind and chunk layout, each behind the three bytes that steer a run
// (see fuzzsupport.h). Run it with the corpus directory to make the seeds
// again:  fuzz_makeseeds fuzz/corpus
// Files named seed-* are rewritten; the regression-* cases are left alone.

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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
  return s;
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
