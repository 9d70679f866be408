// Default bodies of the reader's handlers. Nearly all do nothing; the named
// controllers forward to controlchange, pitchbendrange re-issues the three
// controller events it was decoded from, and largepause warns.
#include "midi/midireader.h"

void MidiReader::header(int16_t, int16_t, int16_t) {}
void MidiReader::trackstart(int16_t, int32_t, int16_t) {}
void MidiReader::trackend(int16_t) {}
void MidiReader::deltatime(int32_t) {}
void MidiReader::rawevent(int16_t, uint16_t, const uint8_t*) {}
void MidiReader::rawinfile(int16_t, FILE*, int32_t, int32_t) {}
void MidiReader::metaevent(int16_t, uint16_t, const uint8_t*) {}
void MidiReader::metainfile(int16_t, FILE*, int32_t, int32_t) {}
void MidiReader::metatext(int16_t, uint16_t, const char*, const char*) {}
void MidiReader::endoftrack() {}
void MidiReader::channelprefix(int16_t) {}
void MidiReader::midiport(int16_t) {}
void MidiReader::sequencenumber(int16_t) {}
void MidiReader::smpteoffset(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) {}
void MidiReader::timesignature(int16_t, int16_t, int16_t, int16_t) {}
void MidiReader::tempo(int32_t) {}
void MidiReader::keysignature(int16_t, int16_t) {}
void MidiReader::programchange(int16_t, int16_t) {}
void MidiReader::controlchange(int16_t, int16_t, int16_t) {}

void MidiReader::bankselect(int16_t channel, int16_t value) { controlchange(channel, 0, value); }
void MidiReader::modulation(int16_t channel, int16_t value) { controlchange(channel, 1, value); }
void MidiReader::breathcontroller(int16_t channel, int16_t value) { controlchange(channel, 2, value); }
void MidiReader::footcontroller(int16_t channel, int16_t value) { controlchange(channel, 4, value); }
void MidiReader::portamentotime(int16_t channel, int16_t value) { controlchange(channel, 5, value); }
void MidiReader::dataentry(int16_t channel, int16_t value) { controlchange(channel, 6, value); }
void MidiReader::mainvolume(int16_t channel, int16_t value) { controlchange(channel, 7, value); }
void MidiReader::pan(int16_t channel, int16_t value) { controlchange(channel, 10, value); }
void MidiReader::expression(int16_t channel, int16_t value) { controlchange(channel, 11, value); }
void MidiReader::bankselectlsb(int16_t channel, int16_t value) { controlchange(channel, 32, value); }
void MidiReader::sustain(int16_t channel, int16_t value) { controlchange(channel, 64, value); }
void MidiReader::reverbdepth(int16_t channel, int16_t value) { controlchange(channel, 91, value); }
void MidiReader::chorusdepth(int16_t channel, int16_t value) { controlchange(channel, 93, value); }
void MidiReader::dataincrement(int16_t channel, int16_t value) { controlchange(channel, 96, value); }
void MidiReader::datadecrement(int16_t channel, int16_t value) { controlchange(channel, 97, value); }
void MidiReader::rpnlsb(int16_t channel, int16_t value) { controlchange(channel, 100, value); }
void MidiReader::rpnmsb(int16_t channel, int16_t value) { controlchange(channel, 101, value); }

// The decoder swallowed the three controller events and their two zero delta
// times; hand them out again so that a subclass which re-writes events sees them.
void MidiReader::pitchbendrange(int16_t channel, int16_t value) {
  rpnmsb(channel, 0);
  deltatime(0);
  rpnlsb(channel, 0);
  deltatime(0);
  dataentry(channel, value);
}

void MidiReader::noteon(int16_t, int16_t, int16_t) {}
void MidiReader::noteoff(int16_t, int16_t, int16_t) {}
void MidiReader::pitchbend(int16_t, int16_t) {}
void MidiReader::polypressure(int16_t, int16_t, int16_t) {}
void MidiReader::channelpressure(int16_t, int16_t) {}
void MidiReader::songposition(int16_t) {}
void MidiReader::songselect(int16_t) {}
void MidiReader::tunerequest() {}
void MidiReader::timingclock() {}
void MidiReader::songstart() {}
void MidiReader::songcontinue() {}
void MidiReader::songstop() {}
void MidiReader::activesensing() {}
void MidiReader::sysex(uint16_t, const uint8_t*) {}
void MidiReader::sysexinfile(FILE*, int32_t, int32_t) {}
void MidiReader::xgsystemon() {}
void MidiReader::gmsystemon() {}
void MidiReader::gsreset() {}
void MidiReader::gsreset7f() {}
void MidiReader::finished() {}
void MidiReader::largepause(int32_t) { warning("Unrealistic large pause found"); }
void MidiReader::progress(int16_t) {}
