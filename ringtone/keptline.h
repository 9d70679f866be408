// The melody with every note kept, in time: what -keep writes. The notes of
// one line arrive as they are struck and released, in ticks; each is written
// once the next one starts, when its length and the gap after it are known.
#ifndef RINGTONE_KEPTLINE_H
#define RINGTONE_KEPTLINE_H

#include <cstdint>

#include "midi/midiexport.h"
#include "ringtone/melody.h"

CANTORIX_EXPORT_BEGIN

namespace ringtone {

class KeptLine {
 public:
  // ticksperbeat > 0; with top, the highest note held is the line.
  KeptLine(MelodySink& sink, int32_t ticksperbeat, bool top) : sink_(sink), ticksperbeat_(ticksperbeat), top_(top) {}

  void strike(int16_t pitch, uint64_t tick);
  void release(int16_t pitch, uint64_t tick);
  // Writes the note still waiting (one still held ends at `tick`); after the
  // line's last event.
  void finish(uint64_t tick);

 private:
  struct Waiting {
    int16_t pitch = -1;  // -1: none
    uint64_t start = 0;
    uint64_t end = 0;
    bool sounding = false;
  };
  int64_t in32nds(uint64_t tick) const;
  void write(uint64_t next, bool hasnext);
  void takeunder(uint64_t tick);

  MelodySink& sink_;
  int32_t ticksperbeat_;
  bool top_;
  Waiting waiting_;
  // With top: notes struck under the waiting one while it sounds, in the
  // order struck. The first that outlasts it, when it ends within a beat of
  // that note's start, is the next note of a legato line; the others were
  // under the tune.
  struct Under {
    int16_t pitch;
    uint64_t start;
    uint64_t end;  // UINT64_MAX while held
  };
  enum : uint8_t { underlimit = 8 };
  Under under_[underlimit] = {};
  uint8_t unders_ = 0;
  int64_t written_ = 0;  // in 32nds
  bool early_ = false;   // the last note was written a 32nd short of the next one, which starts early
  uint8_t held_[128] = {};
};

}  // namespace ringtone

CANTORIX_EXPORT_END

#endif
