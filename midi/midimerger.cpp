// The merged reader: every track chunk is read side by side, and each step
// delivers all events at the earliest pending tick. Per track only the
// position, time and running status of the next event are kept, so the merge
// needs no queue; the read position moves between the chunks for every event.
#include "midi/midimerger.h"

#include <cstdint>
#include <cstdlib>

#include "midi/midiformat.h"

using midiformat::chunkend;
using midiformat::pauselimit;

// During construction the most derived open is this class's own: named so.
MidiMerger::MidiMerger(const char* name, FILE* stream, uint8_t mode) : MidiReader(nullptr, nullptr, moderead) {
  MidiMerger::open(name, stream, mode);
}

// open() would drop the caller's block, so only its steps after attaching
// the input run here.
MidiMerger::MidiMerger(uint8_t* data, int32_t length, uint8_t ownsbuffer) : MidiReader(data, length, ownsbuffer) {
  loadtables();
}

MidiMerger::~MidiMerger() { freetables(); }

int16_t MidiMerger::open(const char* name, FILE* stream, uint8_t mode) {
  const int16_t opened = MidiReader::open(name, stream, mode);
  return loadtables() ? opened : 0;
}

// Header and tables for the attached input; 1 when the header was read.
// Without tables (no tracks, a negative count, no memory) run fails at once.
int16_t MidiMerger::loadtables() {
  freetables();
  if (!readheader()) return 0;
  if (ntracks_ < 0) {
    ntracks_ = 0;
    return 1;
  }
  if (!allocatetables(ntracks_)) freetables();
  return 1;
}

int16_t MidiMerger::allocatetables(int16_t count) {
  if (count <= 0) return 0;
  const size_t n = static_cast<size_t>(count);
  nextpos_ = static_cast<int32_t*>(std::calloc(n, sizeof *nextpos_));
  endpos_ = static_cast<int32_t*>(std::calloc(n, sizeof *endpos_));
  nexttime_ = static_cast<uint32_t*>(std::calloc(n, sizeof *nexttime_));
  trackdone_ = static_cast<uint8_t*>(std::calloc(n, sizeof *trackdone_));
  savedstatus_ = static_cast<int16_t*>(std::calloc(n, sizeof *savedstatus_));
  if (nextpos_ == nullptr || endpos_ == nullptr || nexttime_ == nullptr || trackdone_ == nullptr ||
      savedstatus_ == nullptr)
    return 0;
  tablesize_ = count;
  cleartables();
  return 1;
}

void MidiMerger::freetables() {
  std::free(nextpos_);
  std::free(endpos_);
  std::free(nexttime_);
  std::free(trackdone_);
  std::free(savedstatus_);
  nextpos_ = nullptr;
  endpos_ = nullptr;
  nexttime_ = nullptr;
  trackdone_ = nullptr;
  savedstatus_ = nullptr;
  tablesize_ = 0;
  ntracks_ = 0;
}

// A track counts as done until its chunk has been walked, so that readnext
// never decodes from a position no scan has set.
void MidiMerger::cleartables() {
  for (int16_t i = 0; i < tablesize_; ++i) {
    nextpos_[i] = 0;
    endpos_[i] = 0;
    nexttime_[i] = 0;
    trackdone_[i] = 1;
    savedstatus_[i] = -1;
  }
}

int16_t MidiMerger::run() {
  if (!scantracks()) return 0;
  while (!stoptrack_ && !abort_)
    if (!readnext()) break;
  if (abort_) return 0;
  return endrun();
}

void MidiMerger::trackstart(int16_t, int32_t, int16_t) {}
void MidiMerger::trackend(int16_t) {}

int16_t MidiMerger::scantracks() {
  const uint16_t options = options_;
  longesttrack_ = 0;
  if (nextpos_ == nullptr) return 0;
  stoptrack_ = 0;
  pos_ = 0;
  eventstart_ = 0;
  if (!readheader()) return 0;
  // The tables fit the track count they were made for; the header may have
  // changed since open (a caller's block, a rewritten file).
  if (ntracks_ != tablesize_) return 0;
  cleartables();
  options_ = skiptracks;  // readtrack then only walks the chunk
  longestlength_ = 0;
  for (int16_t i = 0; i < tablesize_; ++i) {
    if (!scantrack(i)) {
      options_ = options;
      return 0;
    }
  }
  options_ = options;
  percent_ = 0;
  ticktime_ = 0;
  clock_ = 0;
  clockfraction_ = 0;
  // Flags that handlers of the walk set (largepause, say) do not stop the
  // merge: readtrack would clear them anyway for all but the last chunk.
  stoptrack_ = 0;
  return 1;
}

// Walks chunk i from its tag and reads the time of its first event.
int16_t MidiMerger::scantrack(int16_t i) {
  const int32_t data = static_cast<int32_t>(static_cast<uint32_t>(pos_) + 8u);
  track_ = static_cast<int16_t>(i + 1);
  if (!readtrack(track_)) return 0;
  nextpos_[i] = data;
  endpos_[i] = chunkend(data, chunklength_);
  if (chunklength_ > longestlength_) {
    longesttrack_ = i;
    longestlength_ = chunklength_;
    longeststart_ = data;
  }
  if (chunklength_ == 0) return 1;  // stays done
  seek(data);
  const uint32_t delta = readvarlen();
  if (abort_) return 0;
  // An oversized first delta time is reported, and the track's first event
  // stays in the merge at that time, as for any later oversized delta: the
  // other tracks go on, and where the pause really is unrealistic on the
  // merged time line, the clock finds it when the merge gets there.
  if (delta >= pauselimit) largepause(static_cast<int32_t>(delta));
  nexttime_[i] = delta;
  nextpos_[i] = pos_;
  trackdone_[i] = 0;
  seek(endpos_[i]);
  return 1;
}

int16_t MidiMerger::readnext() {
  uint32_t time = 0;
  if (!choosetime(time)) return 0;
  const uint32_t step = time - ticktime_;
  deltatime(static_cast<int32_t>(step));
  advanceclock(step, clock_, clockfraction_);
  for (int16_t i = 0; i < tablesize_; ++i)
    if (!delivertrack(i, time)) return 0;
  return 1;
}

// The earliest next-event time of the tracks not done; 0 when all are done.
int16_t MidiMerger::choosetime(uint32_t& time) {
  track_ = 0;
  for (int16_t i = 0; i < tablesize_; ++i) {
    if (trackdone_[i] || (track_ != 0 && nexttime_[i] >= time)) continue;
    track_ = static_cast<int16_t>(i + 1);
    time = nexttime_[i];
    if (time == ticktime_) break;  // nothing pending lies before the last time
  }
  return track_ != 0 ? 1 : 0;
}

// Delivers track i's events at the given time, in file order.
int16_t MidiMerger::delivertrack(int16_t i, uint32_t time) {
  while (!trackdone_[i] && nexttime_[i] == time) {
    reportprogress(i);
    track_ = static_cast<int16_t>(i + 1);
    runningstatus_ = savedstatus_[i];
    seek(nextpos_[i]);
    ticktime_ = time;
    if (readevent(endpos_[i]) <= 0 || abort_) {
      abort_ = 1;
      return 0;
    }
    if (stoptrack_ || endpos_[i] <= pos_) {
      trackdone_[i] = 1;
      break;
    }
    savedstatus_[i] = runningstatus_;
    const uint32_t delta = readvarlen();
    if (abort_) return 0;  // the data ended inside the delta time
    if (delta >= pauselimit) largepause(static_cast<int32_t>(delta));
    nexttime_[i] += delta;  // unsigned: wraps after 2^32 ticks
    nextpos_[i] = pos_;
  }
  return 1;
}

// Progress follows the longest chunk: the share of its data before the event.
void MidiMerger::reportprogress(int16_t i) {
  if (i != longesttrack_ || longestlength_ == 0) return;
  // In 64 bits: offset * 100 leaves 32 bits in chunks above 42 MB.
  const uint64_t offset = static_cast<uint32_t>(nextpos_[i]) - static_cast<uint32_t>(longeststart_);
  // Most events leave the percentage where it is: it passes percent_ only
  // once offset * 100 reaches (percent_ + 1) * length, which needs no division.
  if (percent_ >= 100) return;
  if (percent_ >= 0 && offset * 100 < static_cast<uint64_t>(percent_ + 1) * longestlength_) return;
  uint64_t percentage = offset * 100 / longestlength_;
  // A delta time running past the chunk's end must not show more than all.
  if (percentage > 100) percentage = 100;
  if (static_cast<int16_t>(percentage) > percent_) {
    percent_ = static_cast<int16_t>(percentage);
    progress(percent_);
  }
}

int16_t MidiMerger::endrun() {
  percent_ = 100;
  progress(100);
  finished();
  return 1;
}
