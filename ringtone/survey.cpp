/*
 * Gathers in one pass over a MIDI file what its tracks and channels hold, from which a track and
 * channel can be picked. The reader's callbacks fill result: trackstart opens an entry, uses()
 * finds or makes the channel's Part in it, and the note events update that Part. now_ is the time
 * within the current track, and holding_ gives, by channel and key, the place in Part::sounded of
 * the note still held. surveyfile drives the reader; the functions after it work on the finished
 * result.
 */
#include "ringtone/survey.h"

#include <algorithm>
#include <cstddef>
#include <memory>

#include "midi/midiformat.h"

namespace ringtone {

namespace {

constexpr int16_t drums = midiformat::drumchannel;
constexpr size_t longestname = 255;

}  // namespace

void SurveyReader::header(int16_t format, int16_t ntracks, int16_t division) {
  result.format = format;
  result.ntracks = ntracks;
  result.division = division;
}

void SurveyReader::trackstart(int16_t track, int32_t length, int16_t channel) {
  result.tracks.emplace_back();
  TrackInfo& t = result.tracks.back();
  t.number = track;
  t.length = length;
  t.scanned = channel;
  now_ = 0;
  // Only the channels the last track used hold places to forget.
  if (holding_.empty()) holding_.assign(16 * 128, -1);
  for (size_t c = 0; c < 16; ++c) {
    // partof_ still describes the previous track here, so it must be read before it is reset.
    if (partof_[c] >= 0) std::fill_n(holding_.begin() + static_cast<std::ptrdiff_t>(c * 128), 128, -1);
    partof_[c] = -1;
  }
}

void SurveyReader::trackend(int16_t) {
  // now_ restarts with each track, so this keeps the longest track's time, not a sum.
  if (now_ > result.end) result.end = now_;
  if (result.tracks.empty()) return;
  for (Part& p : result.tracks.back().parts)
    for (int16_t note = 0; note < 128; ++note) release(p, note);
}

void SurveyReader::deltatime(int32_t delta) {
  // Negative deltas are ignored: time in a track must not run backwards, as noteon subtracts
  // p.last from now_.
  if (delta > 0) now_ += static_cast<uint32_t>(delta);
}

void SurveyReader::tempo(int32_t usperbeat) {
  if (result.tempi.size() < tempochangelimit) result.tempi.push_back({now_, usperbeat});
}

void SurveyReader::metatext(int16_t type, uint16_t length, const char*, const char* text) {
  // The first name of a track wins, even an empty one.
  if (type != midiformat::metatrackname || result.tracks.empty() || result.tracks.back().named) return;
  TrackInfo& t = result.tracks.back();
  t.named = true;
  if (text != nullptr) t.name.assign(text, length < longestname ? length : longestname);
}

void SurveyReader::noteon(int16_t channel, int16_t note, int16_t) {
  // A higher note would reach into the next channel's 128 places in holding_.
  if (note > 127) return;
  Part& p = uses(channel);
  const uint64_t chordspan = unitsperbeat_ > 0 ? static_cast<uint64_t>(unitsperbeat_) / 8 : 0;
  // The span runs from the note before, not from the start of the chord. At 480 units to the beat
  // it is 60: of notes at 0, 30 and 200, just the second counts. Without a beat length,
  // simultaneous notes alone count.
  if (p.notes > 0 && now_ - p.last <= chordspan) ++p.chords;
  if (p.notes == 0 || note < p.low) p.low = note;
  if (p.notes == 0 || note > p.high) p.high = note;
  if (p.notes == 0) p.first = now_;
  p.last = now_;
  p.pitchsum += note;
  // Raised after the tests for a first note above, which rely on it still being 0, and held at
  // INT32_MAX instead of overflowing.
  if (p.notes < INT32_MAX) ++p.notes;
  // The same key struck again ends the note it held.
  release(p, note);
  // Beyond either limit the counts and ranges above still grow, but no further note is stored. A
  // stored note's end equals its start until release() sets it.
  if (p.sounded.size() < partnotelimit && kept_ < surveynotelimit) {
    ++kept_;
    holding_[static_cast<size_t>(p.channel) * 128 + static_cast<size_t>(note)] = static_cast<int32_t>(p.sounded.size());
    p.sounded.push_back({now_, now_, note});
  }
}

void SurveyReader::noteoff(int16_t channel, int16_t note, int16_t) {
  // Makes a Part even for a channel without any note, so users of the parts must test notes
  // themselves.
  Part& p = uses(channel);
  if (note <= 127) release(p, note);
}

// A note still held when its track ends ends there.
void SurveyReader::release(Part& p, int16_t note) {
  int32_t& place = holding_[static_cast<size_t>(p.channel) * 128 + static_cast<size_t>(note)];
  if (place < 0) return;
  p.sounded[static_cast<size_t>(place)].end = now_;
  place = -1;
}

void SurveyReader::programchange(int16_t channel, int16_t program) {
  Part& p = uses(channel);
  for (int16_t known : p.programs)
    if (known == program) return;
  if (p.programs.size() < 128) p.programs.push_back(program);
}

// Needs an open track, so trackstart must have run. The channel is reduced to 0-15 and its Part is
// made on first use.
Part& SurveyReader::uses(int16_t channel) {
  TrackInfo& t = result.tracks.back();
  const int16_t index = static_cast<int16_t>(channel & 15);
  if (partof_[index] >= 0) return t.parts[static_cast<size_t>(partof_[index])];
  partof_[index] = static_cast<int16_t>(t.parts.size());
  t.parts.emplace_back();
  t.parts.back().channel = index;
  t.parts.back().used = true;
  return t.parts.back();
}

const Part* TrackInfo::part(int16_t channel) const {
  for (const Part& p : parts)
    if (p.channel == channel) return &p;
  return nullptr;
}

const TrackInfo* Survey::track(int16_t number) const {
  for (const TrackInfo& t : tracks)
    if (t.number == number) return &t;
  return nullptr;
}

Survey surveyfile(const Source& source) {
  std::unique_ptr<SurveyReader> reader =
      source.data != nullptr ? std::make_unique<SurveyReader>(source.data, static_cast<int32_t>(source.size))
                             : std::make_unique<SurveyReader>(source.name.c_str(), source.stream);
  // A null file means failure only for a source that is read as a file; bytes in memory have none.
  if (reader->getfile() == nullptr && !reader->ismemory()) return reader->result;
  reader->result.complete = reader->run() != 0;
  // The tracks gathered before the failure are still returned.
  if (!reader->result.complete) reader->result.failedat = reader->eventstart();
  return reader->result;
}

int16_t pickedtrack(const Survey& survey, int16_t channel) {
  if (survey.division <= 0) return 0;  // the conversion refuses such files
  for (const TrackInfo& t : survey.tracks) {
    const Part* p = t.part(channel);
    // Takes the first track in file order that is read for this channel and has a note on it; 0
    // means there is none.
    if (readsfor(t.scanned, channel) && p != nullptr && p->notes > 0) return t.number;
  }
  return 0;
}

int16_t firstchannel(const TrackInfo& track) {
  const Part* first = nullptr;
  for (const Part& p : track.parts) {
    if (p.notes == 0) continue;
    // Any other channel beats the drums, however late it starts; between two of the same kind the
    // earlier first note wins, and a tie keeps the part listed first. With drums at 0, channel 2
    // at 480 and channel 3 at 240, the answer is 3.
    const bool better = first == nullptr || (first->channel == drums && p.channel != drums) ||
                        ((first->channel == drums) == (p.channel == drums) && p.first < first->first);
    if (better) first = &p;
  }
  return first != nullptr ? first->channel : int16_t{-1};
}

std::string describetrack(const TrackInfo& track) {
  std::string text = "track " + std::to_string(track.number);
  if (!track.named) return text;
  text += " \"";
  for (const char c : track.name) {
    // Unsigned, because a negative char would give an index outside digits. Byte 0xe9 becomes
    // \xe9, and a quote becomes \x22 where quotedtext would put a backslash before it.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F && c != '"' && c != '\\') {
      text += c;
    } else {
      static const char digits[] = "0123456789abcdef";
      text += "\\x";
      text += digits[u >> 4];
      text += digits[u & 15];
    }
  }
  return text + "\"";
}

}  // namespace ringtone
