// Fuzz target: the merged reader. Whenever the file reads without error, the
// merged stream holds exactly the events of all tracks: the same (track,
// tick, event) triples, as a multiset, as a plain reader gives track by track.
// Pauses of 2^24 ticks or of an hour end a track in the plain reader but the
// whole merge, so such files are only read, not compared.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/eventlog.h"
#include "midi/midimerger.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in = fuzz::splitinput(data, size);
  // Skipping the events of every track has no merged counterpart.
  in.options = static_cast<uint16_t>(in.options & ~MidiReader::skiptracks);

  std::unique_ptr<fuzz::MemoryStream> plainstream, mergedstream;
  auto plain = fuzz::openreader<fuzz::EventLog<MidiReader>>(in.source, in.file, plainstream);
  plain->setoptions(in.options);
  const int16_t plainresult = plain->run();

  auto merged = fuzz::openreader<fuzz::EventLog<MidiMerger>>(in.source, in.file, mergedstream);
  merged->setoptions(in.options);
  const int16_t mergedresult = merged->run();
  FUZZ_CHECK(mergedresult == 0 || mergedresult == 1);
  // A second run rewinds and delivers the same again.
  if (in.extra & 1) {
    const std::vector<std::string> first = merged->events;
    merged->events.clear();
    FUZZ_CHECK(merged->run() == mergedresult);
    FUZZ_CHECK(merged->events == first);
  }

  if (plainresult != 1 || plain->called("largepause(") || merged->called("largepause(")) return 0;
  // Without tracks there is nothing to merge, and the merged run fails by design.
  FUZZ_CHECK(mergedresult == 1 || plain->events.empty());
  std::vector<std::string> expected = plain->events, got = merged->events;
  std::sort(expected.begin(), expected.end());
  std::sort(got.begin(), got.end());
  FUZZ_CHECK(got == expected);
  return 0;
}
