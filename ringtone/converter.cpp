#include "ringtone/converter.h"

#include <cstdint>

#include "midi/midiformat.h"
#include "ringtone/survey.h"
#include "ringtone/tables.h"

namespace {

// Times beyond this many 32nds (some 33 million whole notes) are held here, so
// that the output time and the lengths added to it stay far from overflowing.
constexpr int64_t timelimit = 0x3FFFFFFF;

// The mark in force at a tick: the latest at or before it; at equal ticks the
// one read last. Null when there is none.
template <class Mark>
const Mark* latestat(const std::vector<Mark>& marks, uint64_t tick) {
  const Mark* found = nullptr;
  for (const Mark& mark : marks)
    if (mark.tick <= tick && (found == nullptr || mark.tick >= found->tick)) found = &mark;
  return found;
}

}  // namespace

// The converter counts in ticks: the reader keeps no clock for it.
RtttlConverter::RtttlConverter(const char* filename, FILE* stream) : MidiReader(filename, stream, moderead) {
  setoptions(noclock);
}

// The memory reader only reads the block; it is not written or freed.
RtttlConverter::RtttlConverter(const uint8_t* data, int32_t length)
    : MidiReader(const_cast<uint8_t*>(data), length, 0) {
  setoptions(noclock);
}

RtttlConverter::~RtttlConverter() = default;

void RtttlConverter::header(int16_t /*format*/, int16_t /*ntracks*/, int16_t division) {
  // Without ticks per quarter note there are no beats to measure notes by:
  // refuse the file rather than write durations that mean nothing.
  if (division == 0) {
    error("illegal midi division 0");
    abort_ = 1;
  } else if (division < 0) {
    error("SMPTE time division not supported");
    abort_ = 1;
  }
}

// Once the header is out the melody track has been found; all notes come from
// it. A track whose first window shows no channel message is read too: it
// may be a conductor track with the name and tempo, or hold its notes later.
// With a track named, the tracks before it are read for name and tempo.
void RtttlConverter::trackstart(int16_t track, int32_t /*length*/, int16_t channel) {
  if (melodytrack_ > 0)
    intrack_ = track <= melodytrack_ && !headerwritten_ ? 1 : 0;
  else
    intrack_ = ringtone::readsfor(channel, channel_) && !headerwritten_ ? 1 : 0;
  if (!intrack_) stoptrack_ = 1;
  // The notes of this track that count: the melody channel's, in the
  // melody's track; a value no channel has when there are none.
  const bool melody = intrack_ && (melodytrack_ == 0 || track == melodytrack_);
  now_ = 0;
  listening_ = melody && channel_ >= 0 && channel_ <= 15 ? channel_ : int16_t{-1};
}

// The track's time in 64-bit ticks, which notes, tempi and -keep are timed by.
void RtttlConverter::deltatime(int32_t delta) {
  if (delta > 0) now_ += static_cast<uint32_t>(delta);
}

void RtttlConverter::metatext(int16_t type, uint16_t length, const char* /*kind*/, const char* text) {
  if (track_ != 1 || type != midiformat::metatrackname) return;
  // A ':' would end the name early in the ringtone's header, so the name ends there.
  const size_t n = ringtone::namelength(text, length);
  for (size_t i = 0; i < n; ++i) name_[i] = text[i];
  name_[n] = '\0';
  named_ = n > 0;
}

void RtttlConverter::tempo(int32_t msperbeat) {
  // A tempo of 0 has no beats per minute; the tempo in force stays.
  if (msperbeat <= 0 || headerwritten_) return;
  // Beyond 32767 beats per minute (below 1832 us per beat, no real tempo)
  // b= takes the fastest it can hold rather than wrap to a negative number.
  const uint32_t bpm = ringtone::beatsperminute(static_cast<uint32_t>(msperbeat));
  bpm_ = static_cast<int16_t>(bpm < INT16_MAX ? bpm : INT16_MAX);
  if (tempi_.size() < tempolimit) tempi_.push_back({now_, bpm_});
}

// The tempo in force at a tick of the melody track, from this track or one
// read before; the default 120 when there is none.
int16_t RtttlConverter::tempoat(uint64_t tick) const {
  const TempoMark* found = latestat(tempi_, tick);
  return found != nullptr ? found->bpm : int16_t{120};
}

// A bar of whole 32nds up to two whole notes; any other leaves 4/4.
void RtttlConverter::timesignature(int16_t numerator, int16_t denom, int16_t /*clocks*/, int16_t /*notes32*/) {
  if (headerwritten_ || numerator <= 0 || denom < 0 || denom > 5 || meters_.size() >= tempolimit) return;
  const int32_t bar = int32_t{numerator} << (5 - denom);
  if (bar <= 2 * ringtone::wholenote) meters_.push_back({now_, bar});
}

// The bar in force at a tick, as the tempo; 4/4 when there is none.
int32_t RtttlConverter::barat(uint64_t tick) const {
  const MeterMark* found = latestat(meters_, tick);
  return found != nullptr ? found->bar : ringtone::wholenote;
}
// A note's end and the next note's start often share a tick: the last
// quotient is kept for it (tick 0 is time 0 at any division).
int32_t RtttlConverter::timein32nds() {
  if (now_ == lasttick_) return lasttime_;
  if (unitsperbeat_ <= 0) return 0;  // refused at the header; never counted
  const uint64_t u = static_cast<uint64_t>(unitsperbeat_);
  // The track's ticks in 64 bits: the reader's ticktime_ wraps after 2^32.
  // Beyond 2^61 ticks the product would not fit either: those are past the limit.
  const uint64_t scaled = now_ < (uint64_t{1} << 60) ? now_ * 8 + u / 2 : UINT64_MAX;
  // The same quotient in 32 bits while the dividend fits, which is cheaper.
  const uint64_t time = scaled <= 0xFFFFFFFF ? static_cast<uint32_t>(scaled) / static_cast<uint32_t>(u) : scaled / u;
  lasttick_ = now_;
  if (time >= static_cast<uint64_t>(timelimit) && !pastlimit_) {
    // Said once: the notes from here on all start at the limit.
    warning("the tune runs past 2^30 32nd notes (33 million whole notes): later notes are written at that time");
    pastlimit_ = true;
  }
  lasttime_ = static_cast<int32_t>(time < static_cast<uint64_t>(timelimit) ? time : static_cast<uint64_t>(timelimit));
  return lasttime_;
}

void RtttlConverter::writeheader() {
  headerwritten_ = 1;
  bpm_ = tempoat(now_);
  ringtone::Header header;
  header.name = name_;
  header.named = named_;
  header.bpm = bpm_;
  header.bar = barat(now_);
  sink_->begin(header);
}

// Once the sink takes no more, the rest of the file is not read.
void RtttlConverter::stopwhencomplete() {
  if (sink_->complete()) {
    stoptrack_ = 1;
    stopfile_ = 1;
  }
}

void RtttlConverter::hand(const ringtone::Item& item) {
  sink_->add(item);
  stopwhencomplete();
}

void RtttlConverter::writepause(int32_t length) {
  if (length <= 0) return;
  hand({ringtone::restnote, length});
  written_ += length;
}

void RtttlConverter::writenote(int16_t note, int32_t length) {
  const int32_t chosen = ringtone::nearestduration(length).length;
  hand({note, chosen});
  // The next rest is measured from here, so it absorbs the rounding.
  written_ += chosen;
}

// The new note sounds from the end of what was handed on.
void RtttlConverter::startnote(int16_t note, int32_t now) {
  if (notestart_ < 0) writepause(now - written_);
  notestart_ = written_;
  note_ = note;
}

void RtttlConverter::noteon(int16_t channel, int16_t note, int16_t /*velocity*/) {
  // A note byte above 127 (the reader has warned) names no pitch a ringtone can play.
  if (channel != listening_ || note > 127) return;
  if (!headerwritten_) writeheader();
  if (keep_) {
    if (kept_ == nullptr) kept_ = std::make_unique<ringtone::KeptLine>(*sink_, unitsperbeat_, top_);
    kept_->strike(note, now_);
    stopwhencomplete();
    return;
  }
  if (top_) {
    topnoteon(note);
    return;
  }
  const int32_t now = timein32nds();
  if (notestart_ >= 0 && now > notestart_) {
    // Legato: the sounding note began earlier and lasts until this one starts.
    // When the same key is struck again, the Note Off that follows is the
    // earlier note's and must not end the new one.
    if (note == note_ && offstoignore_ < INT16_MAX) ++offstoignore_;
    endnote(now);
  }
  if (notestart_ >= 0 && note_ < note) {
    // A chord within one 32nd: the last note struck takes the place of the
    // others; ending a lower one here writes nothing, as its length is 0.
    noteoff(channel_, note_, 0);
  }
  if (note != note_) offstoignore_ = 0;
  startnote(note, now);
}

void RtttlConverter::noteoff(int16_t channel, int16_t note, int16_t /*velocity*/) {
  if (channel != listening_ || note > 127) return;
  if (kept_ != nullptr) {
    kept_->release(note, now_);
    stopwhencomplete();
    return;
  }
  if (top_) {
    topnoteoff(note);
    return;
  }
  if (notestart_ < 0 || note != note_) return;
  if (offstoignore_ > 0) {
    --offstoignore_;
    return;
  }
  endnote(timein32nds());
}

void RtttlConverter::endnote(int32_t now) {
  const int32_t length = now - notestart_;
  notestart_ = -1;
  if (length > 0) writenote(note_, length);
}

// The skyline of the part: the highest key held sounds. A higher note ends
// the sounding one (a chord within one 32nd leaves only its highest note); a
// lower one starts under it without cutting it, and sounds once every key
// above it is released.
void RtttlConverter::topnoteon(int16_t note) {
  if (held_[note] < UINT8_MAX) ++held_[note];
  down_.press(note);
  const int32_t now = timein32nds();
  if (notestart_ >= 0) {
    if (note < note_) return;
    endnote(now);  // a higher note, or the same key struck again
  }
  startnote(note, now);
}

void RtttlConverter::topnoteoff(int16_t note) {
  if (held_[note] == 0) return;
  if (--held_[note] > 0) return;
  down_.release(note);
  if (notestart_ < 0 || note != note_) return;
  const int32_t now = timein32nds();
  endnote(now);
  const int16_t below = down_.highestbelow(note);
  if (below >= 0) startnote(below, now);
}

// The melody's track ends here: a note it still holds ends with it.
void RtttlConverter::trackend(int16_t /*track*/) {
  if (listening_ >= 0 && kept_ != nullptr) kept_->finish(now_);
}

void RtttlConverter::finish() {
  if (kept_ != nullptr) kept_->finish(now_);
}
