// Fuzz target: the ringtone texts. The input is read as RTTTL, iMelody and
// FMF and checked strictly; every item a parser keeps lies inside the text
// and is a MIDI note or a rest of positive length, every finding points
// into the text and has its line and column, a text without a finding but
// strict players' limits parses as RTTTL, and a parsed melody goes through
// every writer.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzzsupport.h"
#include "ringtone/formats.h"
#include "ringtone/melody.h"
#include "ringtone/ringtone.h"
#include "ringtone/rtttlcheck.h"
#include "ringtone/tables.h"

namespace {

// The parsed ringtone as a melody in 32nds, as the converter would hand it on.
ringtone::Melody melodyof(const ringtone::Ringtone& tone) {
  ringtone::Melody m;
  m.header.name = tone.name.substr(0, 10);
  m.header.bpm = static_cast<int16_t>(tone.bpm > 32767 ? 32767 : tone.bpm);
  m.begun = true;
  for (const ringtone::Sound& s : tone.items) {
    const int32_t length = s.ticks * ringtone::wholenote / ringtone::tickswhole;
    if (s.isrest())
      m.items.push_back({ringtone::restnote, length});
    else
      m.items.push_back({s.note, ringtone::nearestduration(length).length});
  }
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Every finding has its place; a text the lenient check passes is one the
  // RTTTL parser reads.
  const ringtone::LineColumns places(text);
  bool lenient = true;
  for (const ringtone::Finding& f : ringtone::checkrtttl(text)) {
    FUZZ_CHECK(f.offset <= text.size());
    const std::string at = places.at(f.offset);
    FUZZ_CHECK(at.size() >= 3 && at[0] >= '1' && at[0] <= '9' && at.find(':') != std::string::npos);
    lenient = lenient && f.strictonly;
  }
  if (lenient) {
    ringtone::Ringtone tone;
    std::string problem;
    FUZZ_CHECK(ringtone::parsemelody("rtttl", text, false, tone, problem));
  }
  FUZZ_CHECK(ringtone::isparsed(ringtone::detectformat(text)));
  for (const char* format : {"rtttl", "imelody", "fmf"}) {
    ringtone::Ringtone tone;
    std::string problem;
    if (!ringtone::parsemelody(format, text, false, tone, problem)) {
      FUZZ_CHECK(!problem.empty());
      continue;
    }
    for (const ringtone::Sound& s : tone.items) {
      FUZZ_CHECK(s.offset <= text.size() && s.size <= text.size() - s.offset);
      FUZZ_CHECK(s.note >= -1 && s.note <= 127);
      FUZZ_CHECK(s.ticks > 0);
    }
    FUZZ_CHECK(ringtone::schedule(tone).size() <= tone.items.size());
    FUZZ_CHECK(ringtone::lengthms(tone) >= 0);
    const ringtone::Melody melody = melodyof(tone);
    for (const char* writer : {"rtttl", "imelody", "fmf", "arduino"}) {
      std::string out, messages;
      ringtone::Reporter report(&messages);
      {
        ringtone::StringOut sink(out);
        std::unique_ptr<ringtone::MelodySink> w = ringtone::makewriter(writer, sink, report);
        FUZZ_CHECK(w != nullptr);
        ringtone::play(melody, *w);
      }
      FUZZ_CHECK(!out.empty());
    }
  }
  return 0;
}
