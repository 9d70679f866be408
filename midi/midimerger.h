#ifndef MIDI_MIDIMERGER_H
#define MIDI_MIDIMERGER_H

#include <cstdint>
#include <cstdio>

#include "midi/midiexport.h"
#include "midi/midireader.h"

CANTORIX_EXPORT_BEGIN

// A reader that delivers the events of all track chunks as one stream, in
// absolute tick order, as if the file had a single track: one deltatime per
// distinct event time (measured from the previous time of the whole file),
// then every event at that time, track by track in index order and in file
// order within a track. track_ names the track of the event being delivered;
// ticktime_ and the millisecond clock run over the merged stream, so a tempo
// change in any track governs every later event. Derive from it and override
// the handlers you need, as with MidiReader.
//
// Reading a file through the window, every track has a window of its own,
// put in place as the reader's window while the track's events are read, so
// that moving between tracks reloads nothing; the tracks' next events wait
// in a queue ordered by (time, track). Memory grows with the track count
// (a window and a few table entries per track), never with the file size.
class MidiMerger : public MidiReader {
 public:
  MidiMerger(const char* name = nullptr, FILE* stream = nullptr, uint8_t mode = moderead);
  // Reads a Standard MIDI File held in memory (see MidiFile).
  MidiMerger(uint8_t* data, int32_t length, uint8_t ownsbuffer);
  ~MidiMerger() override;
  // Opens the input, reads its header and allocates the per-track tables;
  // 1 when the input is open and its header was read.
  int16_t open(const char* name, FILE* stream, uint8_t mode) override;
  // Puts the reader's own window back and releases the tracks' windows first.
  void close() override;

  int16_t run() override;
  // The chunk walk of scantracks calls these once per chunk; they report nothing.
  void trackstart(int16_t track, int32_t length, int16_t channel) override;
  void trackend(int16_t track) override;

  // Prepares a run: reads the header again and finds every chunk and the
  // time of its first event.
  virtual int16_t scantracks();
  // Delivers every event at the next event time; 0 when no track has events
  // left or on failure.
  virtual int16_t readnext();
  // Final progress and finished.
  virtual int16_t endrun();

  // Releases the per-track tables and windows; ntracks_ becomes 0.
  void freetables();

 protected:
  // One entry per track of the header, index 0 for track 1; all of these
  // tables and the queue exist or none does. The queue is built from them at
  // the first step of a run; a derived class that changes nexttime_ or
  // trackdone_ itself sets rebuildqueue_.
  int32_t* nextpos_ = nullptr;      // where the track's next event starts (behind its delta time)
  int32_t* endpos_ = nullptr;       // first byte behind the chunk's data
  uint64_t* nexttime_ = nullptr;    // absolute tick of the track's next event
  uint8_t* trackdone_ = nullptr;    // nothing more to deliver
  int16_t* savedstatus_ = nullptr;  // running status while other tracks are read; -1 none
  int16_t longesttrack_ = 0;        // index of the longest chunk, which drives progress
  uint32_t longestlength_ = 0;      // its data length; 0 when every chunk is empty
  uint8_t rebuildqueue_ = 1;        // the queue no longer matches the tables

 private:
  int16_t loadtables();
  int16_t allocatetables(int16_t count);
  void cleartables();
  int16_t scantrack(int16_t i);
  int16_t choosetime(uint64_t& time);
  int16_t delivertrack(int16_t i, uint64_t time);
  void reportprogress(int16_t i);

  // The queue: a heap of (time << 16 | track index), smallest first, with
  // four children a node: a served track, whose next time lies after most,
  // sinks through half the levels of a binary heap.
  void buildqueue();
  void siftdown(int16_t at);
  void popqueue();
  int16_t deliverqueued(uint64_t time);

  // The tracks' windows onto a file.
  struct Window {
    uint8_t* data;
    int32_t pos;
    uint16_t length;
  };
  void preparewindows();
  void seedwindow(int16_t i);
  void usewindow(int16_t i);
  void restorewindow();
  void freewindows();

  int16_t tablesize_ = 0;     // entries in each table
  int32_t longeststart_ = 0;  // first data byte of the longest chunk
  uint64_t* queue_ = nullptr;
  int16_t queuesize_ = 0;
  uint8_t scanning_ = 0;     // a time lies beyond the queue's keys
  uint64_t mergedtime_ = 0;  // the tick of the events delivered last, in 64 bits
  // Per track, reading a file through a window; absent from memory or when
  // the whole file is in the window (or the memory for them was refused).
  Window* windows_ = nullptr;
  uint8_t* windowbytes_ = nullptr;  // bufsize_ bytes per track
  Window ownwindow_ = {};           // the reader's, while a track's is in place
  int16_t windowtrack_ = -1;        // the track whose window is in place; -1 the reader's
};

CANTORIX_EXPORT_END

#endif
