// The merged reader: every track chunk is read side by side, and each step
// delivers all events at the earliest pending tick. Per track only the
// position, time and running status of the next event are kept, and its
// (time, track) in a heap; the read position moves between the chunks for
// every event, and through a file each track reads through its own window.
#include "midi/midimerger.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "midi/midiformat.h"

using midiformat::chunkend;
using midiformat::pauselimit;

namespace {
// A queue entry: ordered by time, then by track index, as one number. Times
// from 2^48 ticks on (a file of millions of the longest delta times) do not
// fit: the merge then takes the scan of the tables at every step.
constexpr uint64_t keylimit = uint64_t{1} << 48;
uint64_t queuekey(uint64_t time, int16_t i) { return time << 16 | static_cast<uint16_t>(i); }
uint64_t queuetime(uint64_t key) { return key >> 16; }
int16_t queuetrack(uint64_t key) { return static_cast<int16_t>(key & 0xFFFF); }
}  // namespace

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
  // The reader's open closes the input without the virtual call.
  freewindows();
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
  nexttime_ = static_cast<uint64_t*>(std::calloc(n, sizeof *nexttime_));
  trackdone_ = static_cast<uint8_t*>(std::calloc(n, sizeof *trackdone_));
  savedstatus_ = static_cast<int16_t*>(std::calloc(n, sizeof *savedstatus_));
  queue_ = static_cast<uint64_t*>(std::calloc(n, sizeof *queue_));
  if (nextpos_ == nullptr || endpos_ == nullptr || nexttime_ == nullptr || trackdone_ == nullptr ||
      savedstatus_ == nullptr || queue_ == nullptr)
    return 0;
  tablesize_ = count;
  cleartables();
  return 1;
}

void MidiMerger::freetables() {
  freewindows();
  std::free(nextpos_);
  std::free(endpos_);
  std::free(nexttime_);
  std::free(trackdone_);
  std::free(savedstatus_);
  std::free(queue_);
  nextpos_ = nullptr;
  endpos_ = nullptr;
  nexttime_ = nullptr;
  trackdone_ = nullptr;
  savedstatus_ = nullptr;
  queue_ = nullptr;
  queuesize_ = 0;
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
  queuesize_ = 0;
  rebuildqueue_ = 1;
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
  restorewindow();
  stoptrack_ = 0;
  pos_ = 0;
  eventstart_ = 0;
  if (!readheader()) return 0;
  // The tables fit the track count they were made for; the header may have
  // changed since open (a caller's block, a rewritten file).
  if (ntracks_ != tablesize_) return 0;
  cleartables();
  preparewindows();
  options_ = skiptracks;  // readtrack then only walks the chunk
  longestlength_ = 0;
  for (int16_t i = 0; i < tablesize_; ++i) {
    if (!scantrack(i)) {
      options_ = options;
      return 0;
    }
  }
  warnunannounced();
  options_ = options;
  percent_ = 0;
  ticktime_ = 0;
  mergedtime_ = 0;
  scanning_ = 0;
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
  seedwindow(i);
  seek(endpos_[i]);
  return 1;
}

int16_t MidiMerger::readnext() {
  if (rebuildqueue_) buildqueue();
  // The tracks' times are counted in 64 bits, so that a merge runs on past
  // 2^32 ticks in order; ticktime_ holds their low 32 bits. The queue's first
  // entry is what the scan of the tables (choosetime) finds, unless a time
  // lies beyond the keys: then the step takes the scan and the delivery in
  // index order.
  const bool queued = !scanning_;
  uint64_t time = 0;
  if (queued) {
    track_ = 0;
    if (queuesize_ == 0) return 0;
    time = queuetime(queue_[0]);
    track_ = static_cast<int16_t>(queuetrack(queue_[0]) + 1);
  } else if (!choosetime(time)) {
    return 0;
  }
  // At most one delta time (below 2^28 ticks) after the last event.
  const uint32_t step = static_cast<uint32_t>(time - mergedtime_);
  mergedtime_ = time;
  deltatime(static_cast<int32_t>(step));
  advanceclock(step, clock_, clockfraction_);
  if (queued) return deliverqueued(time);
  for (int16_t i = 0; i < tablesize_; ++i)
    if (!delivertrack(i, time)) return 0;
  return 1;
}

// Delivers the tracks at the queue's head while they are at the given time:
// in index order, as the scan does. A track goes back with its next time,
// which lies later. On failure the queue still matches the tables.
int16_t MidiMerger::deliverqueued(uint64_t time) {
  while (queuesize_ > 0 && queuetime(queue_[0]) == time) {
    const int16_t i = queuetrack(queue_[0]);
    if (!delivertrack(i, time)) return 0;
    if (trackdone_[i]) {
      popqueue();
    } else {
      queue_[0] = queuekey(nexttime_[i], i);
      siftdown(0);
    }
  }
  return 1;
}

// Every track not done, in heap order.
void MidiMerger::buildqueue() {
  queuesize_ = 0;
  for (int16_t i = 0; i < tablesize_; ++i)
    if (!trackdone_[i]) queue_[queuesize_++] = queuekey(nexttime_[i], i);
  for (int16_t i = 0; i < tablesize_; ++i)
    if (!trackdone_[i] && nexttime_[i] >= keylimit) scanning_ = 1;
  for (int16_t at = static_cast<int16_t>((queuesize_ + 2) / 4); at > 0;) siftdown(--at);
  rebuildqueue_ = 0;
}

void MidiMerger::siftdown(int16_t at) {
  const uint64_t key = queue_[at];
  const int32_t size = queuesize_;
  for (;;) {
    const int32_t first = 4 * int32_t{at} + 1;
    if (first >= size) break;
    const int32_t last = first + 4 < size ? first + 4 : size;
    int32_t child = first;
    for (int32_t c = first + 1; c < last; ++c)
      if (queue_[c] < queue_[child]) child = c;
    if (key <= queue_[child]) break;
    queue_[at] = queue_[child];
    at = static_cast<int16_t>(child);
  }
  queue_[at] = key;
}

void MidiMerger::popqueue() {
  queue_[0] = queue_[--queuesize_];
  if (queuesize_ > 0) siftdown(0);
}

// The earliest next-event time of the tracks not done; 0 when all are done.
int16_t MidiMerger::choosetime(uint64_t& time) {
  track_ = 0;
  for (int16_t i = 0; i < tablesize_; ++i) {
    if (trackdone_[i] || (track_ != 0 && nexttime_[i] >= time)) continue;
    track_ = static_cast<int16_t>(i + 1);
    time = nexttime_[i];
    if (time == mergedtime_) break;  // nothing pending lies before the last time
  }
  return track_ != 0 ? 1 : 0;
}

// Delivers track i's events at the given time, in file order.
int16_t MidiMerger::delivertrack(int16_t i, uint64_t time) {
  while (!trackdone_[i] && nexttime_[i] == time) {
    reportprogress(i);
    track_ = static_cast<int16_t>(i + 1);
    runningstatus_ = savedstatus_[i];
    usewindow(i);
    seek(nextpos_[i]);
    ticktime_ = static_cast<uint32_t>(time);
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
    nexttime_[i] += delta;
    if (nexttime_[i] >= keylimit) scanning_ = 1;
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

void MidiMerger::close() {
  freewindows();
  MidiReader::close();
}

// Windows of their own pay where the reader's one window would move between
// the tracks: reading a file that does not fit it. Without the memory for
// them the tracks share the reader's window, as they would in memory.
void MidiMerger::preparewindows() {
  if (ismemory() || getfile() == nullptr || writing_ || !ownsbuffer_ || buffer_ == localbuffer_ ||
      bufsize_ >= midilength())
    return;
  if (windows_ == nullptr) {
    const size_t n = static_cast<size_t>(tablesize_);
    windows_ = static_cast<Window*>(std::calloc(n, sizeof *windows_));
    windowbytes_ = static_cast<uint8_t*>(std::malloc(n * bufsize_));
    if (windows_ == nullptr || windowbytes_ == nullptr) {
      freewindows();
      return;
    }
  }
  for (int16_t i = 0; i < tablesize_; ++i) windows_[i] = {windowbytes_ + static_cast<size_t>(i) * bufsize_, 0, 0};
}

// The scan has just read track i's first delta time through the reader's
// window: the track's bytes from there on, up to the reader's longest look
// past the chunk's end (the 4 bytes of a delta time) and as many as a window
// holds, start the track's own window. Where the reader's window ends before
// them it reads on, as the walk to the next chunk would.
void MidiMerger::seedwindow(int16_t i) {
  if (windows_ == nullptr || windowtrack_ >= 0) return;
  const uint32_t rest = static_cast<uint32_t>(endpos_[i]) - static_cast<uint32_t>(pos_) + 4u;
  const uint16_t want = static_cast<uint16_t>(rest < available(pos_) ? rest : available(pos_));
  uint32_t offset = static_cast<uint32_t>(pos_) - static_cast<uint32_t>(bufpos_);
  if (uint64_t{offset} + want > buflen_) {
    if (fillbuffer(pos_, want) == nullptr) return;
    offset = 0;
  }
  Window& w = windows_[i];
  w.pos = pos_;
  w.length = want;
  std::memcpy(w.data, buffer_ + offset, want);
}

// Puts track i's window in place of the one in use. While a track's window is
// in place the reader owns no buffer, so that nothing but freewindows
// releases the block the windows live in.
void MidiMerger::usewindow(int16_t i) {
  if (windows_ == nullptr || windowtrack_ == i) return;
  Window& out = windowtrack_ < 0 ? ownwindow_ : windows_[windowtrack_];
  out = {buffer_, bufpos_, buflen_};
  const Window& in = windows_[i];
  buffer_ = in.data;
  bufpos_ = in.pos;
  buflen_ = in.length;
  ownsbuffer_ = 0;
  windowtrack_ = i;
}

void MidiMerger::restorewindow() {
  if (windowtrack_ < 0) return;
  windows_[windowtrack_] = {buffer_, bufpos_, buflen_};
  buffer_ = ownwindow_.data;
  bufpos_ = ownwindow_.pos;
  buflen_ = ownwindow_.length;
  ownsbuffer_ = 1;
  windowtrack_ = -1;
}

void MidiMerger::freewindows() {
  restorewindow();
  std::free(windows_);
  std::free(windowbytes_);
  windows_ = nullptr;
  windowbytes_ = nullptr;
}
