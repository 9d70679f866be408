// The melody as the converter hands it on: a header, then a sequence of
// notes and rests, each with a length in 32nd notes. Filters and the format
// writers are sinks that take it item by item, so a conversion can stream.
#ifndef RINGTONE_MELODY_H
#define RINGTONE_MELODY_H

#include <cstdint>
#include <string>
#include <vector>

#include "midi/midiexport.h"

CANTORIX_EXPORT_BEGIN

namespace ringtone {

constexpr int16_t restnote = -1;

struct Item {
  int16_t note;    // MIDI note 0-127, or restnote
  int32_t length;  // in 32nds; a note's is the length of a Duration (tables.h)
  bool isrest() const { return note < 0; }
};

// What the formats write before the items.
struct Header {
  std::string name;  // at most 10 characters, no ':'
  int16_t bpm = 120;
  bool named = false;  // the file gave the name
  int32_t bar = 32;    // the bar of the time signature at the first note, in 32nds
  // Milliseconds per 32nd note.
  double ms32() const { return bpm > 0 ? 7500.0 / bpm : 0.0; }
};

// What takes the melody item by item: a filter or a format writer.
class MelodySink {
 public:
  virtual ~MelodySink() = default;
  // Once, before the first item.
  virtual void begin(const Header& header) = 0;
  virtual void add(const Item& item) = 0;
  // Once, after the last item, when begin was called.
  virtual void end() {}
  // True once every further item would be dropped: the source may stop.
  virtual bool complete() const { return false; }
};

// A sink that forwards everything to the next one: the base of the filters.
class Filter : public MelodySink {
 public:
  explicit Filter(MelodySink& next) : next_(next) {}
  void begin(const Header& header) override { next_.begin(header); }
  void add(const Item& item) override { next_.add(item); }
  void end() override { next_.end(); }
  bool complete() const override { return next_.complete(); }

 protected:
  MelodySink& next_;
};

// A melody held whole, for filters that need all of it and for tests.
struct Melody {
  Header header;
  std::vector<Item> items;
  bool begun = false;
  // What a sink's begin does to the melody it holds.
  void start(const Header& h) {
    header = h;
    begun = true;
  }
};

class MelodyRecorder : public MelodySink {
 public:
  explicit MelodyRecorder(Melody& melody) : melody_(melody) {}
  void begin(const Header& header) override { melody_.start(header); }
  void add(const Item& item) override { melody_.items.push_back(item); }

 private:
  Melody& melody_;
};

// Hands a held melody to a sink.
void play(const Melody& melody, MelodySink& sink);

}  // namespace ringtone

CANTORIX_EXPORT_END

#endif
