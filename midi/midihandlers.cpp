// Default bodies of the reader's handlers. Nearly all do nothing; the named
// controllers forward to controlchange, pitchbendrange re-issues the three
// controller events it was decoded from, and largepause warns.
#include "midi/midireader.h"

namespace {
template <class... Arguments>
void ignore(const Arguments&...) {}
}  // namespace

#define MIDI_DEFAULT(kind, copy, name, parameters, arguments) MIDI_DEFAULT_##kind(name, parameters, arguments)
#define MIDI_DEFAULT_BODY(name, parameters, arguments) \
  void MidiReader::name parameters { ignore arguments; }
#define MIDI_DEFAULT_track MIDI_DEFAULT_BODY
#define MIDI_DEFAULT_data MIDI_DEFAULT_BODY
#define MIDI_DEFAULT_event MIDI_DEFAULT_BODY
#define MIDI_DEFAULT_channel MIDI_DEFAULT_BODY
#define MIDI_DEFAULT_compound MIDI_IGNORE
#define MIDI_DEFAULT_report MIDI_IGNORE
#define MIDI_FORWARD_CONTROLLER(name, number, label) \
  void MidiReader::name(int16_t channel, int16_t value) { controlchange(channel, number, value); }
MIDI_HANDLERS(MIDI_DEFAULT, MIDI_FORWARD_CONTROLLER)

// The decoder swallowed the three controller events and their two zero delta
// times; hand them out again so that a subclass which re-writes events sees them.
void MidiReader::pitchbendrange(int16_t channel, int16_t value) {
  rpnmsb(channel, 0);
  deltatime(0);
  rpnlsb(channel, 0);
  deltatime(0);
  dataentry(channel, value);
}

void MidiReader::largepause(int32_t) { warning("Unrealistic large pause found"); }
void MidiReader::progress(int16_t) {}
