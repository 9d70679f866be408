#ifndef TESTS_SUPPORT_RECORDER_H
#define TESTS_SUPPORT_RECORDER_H

#include <string>
#include <vector>

#include "midi/midireader.h"
#include "tests/support/fixtures.h"

// Logs every handler call as text, e.g. "noteon(0,60,64)", so that a test
// reads as "these bytes give these calls". Data arguments are shown as hex
// ("sysex(3,41 42 f7)"), texts as written ("metatext(3,4,trackname,Test)"),
// streams as "stream" or "null". Errors and warnings are logged too
// ("error(unexpected end of file)") instead of going to standard error.
// The named-controller handlers and pitchbendrange are not overridden, so
// their default forwarding shows up as the calls it makes.
template <class Base>
class BasicRecorder : public Base {
 public:
  using Base::Base;

  std::vector<std::string> calls;
  bool withticks = false;  // append "@tick" to every event call

  void error(const char* text) override { log("error(" + std::string(text) + ")", false); }
  void warning(const char* text) override { log("warning(" + std::string(text) + ")", false); }

  // Every handler of midi/midihandlerlist.h with integer arguments only, as
  // name(arguments); those of kind "track" without the tick.
#define RECORD_HANDLER(kind, copy, name, parameters, arguments) RECORD_##kind(name, parameters, arguments)
#define RECORD_track(name, parameters, arguments) \
  void name parameters override { log(#name "(" + args({MIDI_UNPAREN arguments}) + ")", false); }
#define RECORD_event(name, parameters, arguments) \
  void name parameters override { log(#name "(" + args({MIDI_UNPAREN arguments}) + ")"); }
#define RECORD_channel RECORD_event
#define RECORD_data MIDI_IGNORE
#define RECORD_compound MIDI_IGNORE
#define RECORD_report MIDI_IGNORE
  MIDI_HANDLERS(RECORD_HANDLER, MIDI_IGNORE)
#undef RECORD_HANDLER
#undef RECORD_track
#undef RECORD_event
#undef RECORD_channel
#undef RECORD_data
#undef RECORD_compound
#undef RECORD_report

  // The data handlers show their bytes, texts and streams.
  void rawevent(int16_t code, uint16_t length, const uint8_t* data) override {
    log("rawevent(" + hexbyte(code) + "," + std::to_string(length) + "," + dump(data, length) + ")");
  }
  void rawinfile(int16_t code, FILE* stream, int32_t pos, int32_t length) override {
    log("rawinfile(" + hexbyte(code) + "," + streamname(stream) + "," + args({pos, length}) + ")");
  }
  void metaevent(int16_t type, uint16_t length, const uint8_t* data) override {
    log("metaevent(" + hexbyte(type) + "," + std::to_string(length) + "," + dump(data, length) + ")");
  }
  void metainfile(int16_t type, FILE* stream, int32_t pos, int32_t length) override {
    log("metainfile(" + hexbyte(type) + "," + streamname(stream) + "," + args({pos, length}) + ")");
  }
  void metatext(int16_t type, uint16_t length, const char* kind, const char* text) override {
    std::string shown = text != nullptr ? std::string(text, length) : "null";
    log("metatext(" + args({type, length}) + "," + (kind != nullptr ? kind : "null") + "," + shown + ")");
  }
  void sysex(uint16_t length, const uint8_t* data) override {
    log("sysex(" + std::to_string(length) + "," + dump(data, length) + ")");
  }
  void sysexinfile(FILE* stream, int32_t pos, int32_t length) override {
    log("sysexinfile(" + streamname(stream) + "," + args({pos, length}) + ")");
  }
  void largepause(int32_t delta) override { log("largepause(" + args({delta}) + ")", false); }
  void progress(int16_t percent) override {
    if (withprogress) log("progress(" + args({percent}) + ")", false);
  }

  bool withprogress = false;  // progress calls are many; log them only on request

  // The calls joined by blanks, for compact expectations.
  std::string joined() const {
    std::string out;
    for (const std::string& c : calls) out += (out.empty() ? "" : " ") + c;
    return out;
  }

 protected:
  void log(const std::string& call, bool event = true) {
    calls.push_back(event && withticks ? call + "@" + std::to_string(this->ticktime()) : call);
  }

 private:
  static std::string args(std::initializer_list<long> values) {
    std::string out;
    for (long v : values) out += (out.empty() ? "" : ",") + std::to_string(v);
    return out;
  }
  static std::string hexbyte(long v) {
    static const char digits[] = "0123456789abcdef";
    return std::string{digits[(v >> 4) & 15], digits[v & 15]};
  }
  static std::string dump(const uint8_t* data, uint16_t length) {
    if (data == nullptr) return "null";
    std::string out;
    for (uint16_t i = 0; i < length; ++i) out += (i ? " " : "") + hexbyte(data[i]);
    return out;
  }
  static std::string streamname(FILE* stream) { return stream != nullptr ? "stream" : "null"; }
};

using Recorder = BasicRecorder<MidiReader>;

// The handlers written by hand above: a data handler added to the list and
// not to the recorder fails to compile.
#define RECORD_CHECK(kind, copy, name, parameters, arguments) RECORD_CHECK_##kind(name)
#define RECORD_CHECK_data(name) MIDI_CHECK_OVERRIDE(Recorder, MidiReader, name)
#define RECORD_CHECK_report RECORD_CHECK_data
#define RECORD_CHECK_track MIDI_IGNORE
#define RECORD_CHECK_event MIDI_IGNORE
#define RECORD_CHECK_channel MIDI_IGNORE
#define RECORD_CHECK_compound MIDI_IGNORE
MIDI_HANDLERS(RECORD_CHECK, MIDI_IGNORE)
#undef RECORD_CHECK
#undef RECORD_CHECK_data
#undef RECORD_CHECK_report
#undef RECORD_CHECK_track
#undef RECORD_CHECK_event
#undef RECORD_CHECK_channel
#undef RECORD_CHECK_compound

#endif
