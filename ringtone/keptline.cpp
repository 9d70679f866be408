#include "ringtone/keptline.h"

#include <cstdlib>

#include "ringtone/tables.h"

namespace ringtone {

namespace {

// The duration nearest to `length` 32nds that fits in `room`, the earlier
// in durations[] on a tie; a 32nd where nothing fits.
int32_t fitting(int64_t length, int64_t room) {
  int32_t best = 1;
  for (const Duration& d : durations)
    if (d.length <= room && std::llabs(d.length - length) < std::llabs(best - length)) best = d.length;
  return best;
}

}  // namespace

int64_t KeptLine::in32nds(uint64_t tick) const {
  const uint64_t units = static_cast<uint64_t>(ticksperbeat_);
  // Far beyond any song's length (2^61 32nds) time stands still rather than wrap.
  if (tick > (UINT64_MAX >> 4) - units) return static_cast<int64_t>((UINT64_MAX >> 4) / units);
  return static_cast<int64_t>((tick * 8 + units / 2) / units);
}

// Notes struck within a 128th of the waiting one, while it sounds, are one
// chord: its highest note with top, else the last struck. With top a note
// struck under a higher one still held is not the line, unless it takes
// over from the waiting note (takeunder).
void KeptLine::strike(int16_t pitch, uint64_t tick) {
  if (pitch < 0 || pitch > 127) return;
  if (held_[pitch] < UINT8_MAX) ++held_[pitch];
  const uint64_t chordspan = static_cast<uint64_t>(ticksperbeat_ / 32);
  const bool chord = waiting_.pitch >= 0 && waiting_.sounding && tick - waiting_.start <= chordspan;
  if (top_) {
    bool above = false;
    for (int16_t key = static_cast<int16_t>(pitch + 1); key < 128 && !above; ++key) above = held_[key] > 0;
    if (above) {
      if (!chord && waiting_.sounding && pitch < waiting_.pitch) {
        if (unders_ == underlimit) --unders_;
        under_[unders_++] = {pitch, tick, UINT64_MAX};
      }
      return;
    }
  }
  unders_ = 0;
  if (chord) {
    if (!top_ || pitch > waiting_.pitch) waiting_.pitch = pitch;
    return;
  }
  if (waiting_.pitch >= 0) write(tick, true);
  waiting_ = {pitch, tick, tick, true};
}

void KeptLine::release(int16_t pitch, uint64_t tick) {
  if (pitch < 0 || pitch > 127 || held_[pitch] == 0) return;
  --held_[pitch];
  if (held_[pitch] > 0) return;
  for (uint8_t i = 0; i < unders_; ++i)
    if (under_[i].pitch == pitch && under_[i].end == UINT64_MAX) under_[i].end = tick;
  if (!waiting_.sounding || pitch != waiting_.pitch) return;
  waiting_.end = tick;
  waiting_.sounding = false;
  takeunder(tick);
}

// The waiting note ended at `tick`: the first note struck under it that
// still sounds (or ended within a 64th before) takes over, when it started
// within a beat; the notes struck under that one after it wait under it.
void KeptLine::takeunder(uint64_t tick) {
  const uint64_t together = static_cast<uint64_t>(ticksperbeat_ / 16);
  uint8_t taken = 0;
  for (; taken < unders_; ++taken) {
    const Under& u = under_[taken];
    if ((u.end == UINT64_MAX || u.end + together >= tick) && tick - u.start <= static_cast<uint64_t>(ticksperbeat_))
      break;
  }
  if (taken == unders_) {
    unders_ = 0;
    return;
  }
  const Under next = under_[taken];
  write(next.start, true);
  waiting_ = {next.pitch, next.start, next.end == UINT64_MAX ? next.start : tick, next.end == UINT64_MAX};
  uint8_t kept = 0;
  for (uint8_t i = static_cast<uint8_t>(taken + 1); i < unders_; ++i)
    if (under_[i].pitch < next.pitch && under_[i].end == UINT64_MAX) under_[kept++] = under_[i];
  unders_ = waiting_.sounding ? kept : 0;
}

void KeptLine::finish(uint64_t tick) {
  if (waiting_.pitch < 0) return;
  if (waiting_.sounding) waiting_.end = tick > waiting_.start ? tick : waiting_.start;
  waiting_.sounding = false;
  write(waiting_.end, false);
  waiting_.pitch = -1;
}

// The waiting note from where the line has got to, up to the next note's
// start (or alone, at the end). A note never runs into the next one; a gap
// shorter than a quarter of the note's value (start to the next start) is
// detached playing and joins the note.
void KeptLine::write(uint64_t next, bool hasnext) {
  const Waiting w = waiting_;
  uint64_t end = w.sounding ? next : w.end;
  if (hasnext && end < next && (next - end) * 4 < next - w.start) end = next;
  if (end > next && hasnext) end = next;
  const int64_t start = in32nds(w.start);
  int64_t rest = start - written_;
  if (rest == 1 && early_) rest = 0;  // the note before was written a 32nd short: this one starts early
  for (; rest > 0; rest -= INT32_MAX) {
    const int32_t piece = static_cast<int32_t>(rest < INT32_MAX ? rest : INT32_MAX);
    sink_.add({restnote, piece});
    written_ += piece;
  }
  const int64_t length = in32nds(end) - written_;
  const int64_t room = hasnext ? in32nds(next) - written_ : INT32_MAX;
  const int32_t chosen = fitting(length, room);
  sink_.add({w.pitch, chosen});
  written_ += chosen;
  early_ = hasnext && end >= next && room - chosen == 1;
}

}  // namespace ringtone
