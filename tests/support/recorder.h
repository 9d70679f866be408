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

  void header(int16_t format, int16_t ntracks, int16_t division) override {
    log("header(" + args({format, ntracks, division}) + ")", false);
  }
  void trackstart(int16_t track, int32_t length, int16_t channel) override {
    log("trackstart(" + args({track, length, channel}) + ")", false);
  }
  void trackend(int16_t track) override { log("trackend(" + args({track}) + ")", false); }
  void deltatime(int32_t delta) override { log("deltatime(" + args({delta}) + ")", false); }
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
  void endoftrack() override { log("endoftrack()"); }
  void channelprefix(int16_t channel) override { log("channelprefix(" + args({channel}) + ")"); }
  void midiport(int16_t port) override { log("midiport(" + args({port}) + ")"); }
  void sequencenumber(int16_t number) override { log("sequencenumber(" + args({number}) + ")"); }
  void smpteoffset(int16_t rate, int16_t hours, int16_t minutes, int16_t seconds, int16_t frames,
                   int16_t subframes) override {
    log("smpteoffset(" + args({rate, hours, minutes, seconds, frames, subframes}) + ")");
  }
  void timesignature(int16_t numerator, int16_t denom, int16_t clocks, int16_t notes32) override {
    log("timesignature(" + args({numerator, denom, clocks, notes32}) + ")");
  }
  void tempo(int32_t msperbeat) override { log("tempo(" + args({msperbeat}) + ")"); }
  void keysignature(int16_t sharpsflats, int16_t minor) override {
    log("keysignature(" + args({sharpsflats, minor}) + ")");
  }
  void programchange(int16_t channel, int16_t program) override {
    log("programchange(" + args({channel, program}) + ")");
  }
  void controlchange(int16_t channel, int16_t controller, int16_t value) override {
    log("controlchange(" + args({channel, controller, value}) + ")");
  }
  void noteon(int16_t channel, int16_t note, int16_t velocity) override {
    log("noteon(" + args({channel, note, velocity}) + ")");
  }
  void noteoff(int16_t channel, int16_t note, int16_t velocity) override {
    log("noteoff(" + args({channel, note, velocity}) + ")");
  }
  void pitchbend(int16_t channel, int16_t value) override { log("pitchbend(" + args({channel, value}) + ")"); }
  void polypressure(int16_t channel, int16_t note, int16_t pressure) override {
    log("polypressure(" + args({channel, note, pressure}) + ")");
  }
  void channelpressure(int16_t channel, int16_t pressure) override {
    log("channelpressure(" + args({channel, pressure}) + ")");
  }
  void songposition(int16_t value) override { log("songposition(" + args({value}) + ")"); }
  void songselect(int16_t song) override { log("songselect(" + args({song}) + ")"); }
  void tunerequest() override { log("tunerequest()"); }
  void timingclock() override { log("timingclock()"); }
  void songstart() override { log("songstart()"); }
  void songcontinue() override { log("songcontinue()"); }
  void songstop() override { log("songstop()"); }
  void activesensing() override { log("activesensing()"); }
  void sysex(uint16_t length, const uint8_t* data) override {
    log("sysex(" + std::to_string(length) + "," + dump(data, length) + ")");
  }
  void sysexinfile(FILE* stream, int32_t pos, int32_t length) override {
    log("sysexinfile(" + streamname(stream) + "," + args({pos, length}) + ")");
  }
  void xgsystemon() override { log("xgsystemon()"); }
  void gmsystemon() override { log("gmsystemon()"); }
  void gsreset() override { log("gsreset()"); }
  void gsreset7f() override { log("gsreset7f()"); }
  void finished() override { log("finished()", false); }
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

#endif
