#ifndef FUZZ_EVENTLOG_H
#define FUZZ_EVENTLOG_H

// A recording reader for the targets that compare two readings of a file:
// every handler call of an event, as the test recorder writes it, tagged with
// the track and the tick at which the reader delivered it.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "tests/support/recorder.h"

namespace fuzz {

// The calls that are not events (chunk boundaries, time, reports): the
// handlers of kind "track" and "report" in midi/midihandlerlist.h.
#define EVENTLOG_PREFIX(kind, copy, name, parameters, arguments) EVENTLOG_##kind(name)
#define EVENTLOG_NAME(name) #name "(",
#define EVENTLOG_track EVENTLOG_NAME
#define EVENTLOG_report EVENTLOG_NAME
#define EVENTLOG_compound MIDI_IGNORE
#define EVENTLOG_event MIDI_IGNORE
#define EVENTLOG_data MIDI_IGNORE
#define EVENTLOG_channel MIDI_IGNORE
inline bool isevent(const std::string& call) {
  static const char* const others[] = {MIDI_HANDLERS(EVENTLOG_PREFIX, MIDI_IGNORE) "error(", "warning("};
  for (const char* prefix : others)
    if (call.compare(0, std::strlen(prefix), prefix) == 0) return false;
  return true;
}
#undef EVENTLOG_track
#undef EVENTLOG_report
#undef EVENTLOG_channel

// Channel messages, decoded or raw (a raw status byte 80 to EF): the handlers
// of kind "channel".
#define EVENTLOG_track MIDI_IGNORE
#define EVENTLOG_report MIDI_IGNORE
#define EVENTLOG_channel EVENTLOG_NAME
inline bool ischannelevent(const std::string& call) {
  static const char* const kinds[] = {MIDI_HANDLERS(EVENTLOG_PREFIX, MIDI_IGNORE)};
  for (const char* prefix : kinds)
    if (call.compare(0, std::strlen(prefix), prefix) == 0) return true;
  return call.compare(0, 9, "rawevent(") == 0 && call[9] >= '8' && call[9] <= 'e';
}
#undef EVENTLOG_PREFIX
#undef EVENTLOG_NAME
#undef EVENTLOG_track
#undef EVENTLOG_report
#undef EVENTLOG_compound
#undef EVENTLOG_event
#undef EVENTLOG_data
#undef EVENTLOG_channel

template <class Reader>
class EventLog : public BasicRecorder<Harness<Reader>> {
 public:
  using BasicRecorder<Harness<Reader>>::BasicRecorder;

  std::vector<std::string> events;  // "track tick call"

  int16_t readevent(int32_t end) override {
    const size_t before = this->calls.size();
    const std::string where = std::to_string(this->track_) + " " + std::to_string(this->ticktime_) + " ";
    const int16_t result = Reader::readevent(end);
    for (size_t i = before; i < this->calls.size(); ++i)
      if (isevent(this->calls[i])) events.push_back(where + this->calls[i]);
    return result;
  }

  bool called(const char* prefix) const {
    for (const std::string& call : this->calls)
      if (call.compare(0, std::strlen(prefix), prefix) == 0) return true;
    return false;
  }
};

}  // namespace fuzz

#endif
