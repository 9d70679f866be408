/*
 * Turns a melody into the text of an Arduino sketch, taking begin, then add for each item, then
 * end. Both arrays grow at once, but the output is sequential: add sends each frequency straight
 * to out_ and holds its length back as text in durations_, which spill moves to a temporary file
 * when it gets large. end closes the first array, then writes the held lengths and the playing
 * loop.
 */
#include "ringtone/arduinowriter.h"

#include <cerrno>
#include <cmath>

#include "ringtone/tables.h"

namespace ringtone {

namespace {

constexpr int16_t lowest = 24;           // 33 Hz: tone() plays nothing below 31 Hz
constexpr int64_t longest = 0xFFFFFFFF;  // delay() takes an unsigned long
constexpr size_t perline = 12;
enum Kind { length = Caveats::own };

// The name in a // comment: a backslash at the end of the line would carry
// the comment over into the code.
std::string commented(const std::string& name) {
  std::string text = name;
  // Works byte by byte, so a two-byte UTF-8 letter becomes two question marks.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F || c == '\\') c = '?';
  return text;
}

}  // namespace

ArduinoWriter::~ArduinoWriter() { closespill(); }

void ArduinoWriter::closespill() {
  if (spill_ != nullptr) std::fclose(spill_);
  spill_ = nullptr;
}

// Without a temporary file the text stays in memory.
void ArduinoWriter::spill() {
  if (spill_ == nullptr) spill_ = std::tmpfile();
  // The text is kept, and the next add over the limit tries again; order holds because the file
  // takes all of durations_ at once.
  if (spill_ == nullptr) return;
  if (std::fwrite(durations_.data(), 1, durations_.size(), spill_) != durations_.size()) out_.fail(errno);
  durations_.clear();
}

void ArduinoWriter::begin(const Header& header) {
  const int16_t bpm = caveats_.tempo(header.bpm, 1, INT16_MAX, "a sketch's tempo is a positive number", "b=");
  Header played = header;
  // ms32_ must come from the same tempo that is printed in the sketch's first line.
  played.bpm = bpm;
  ms32_ = played.ms32();
  time_ = 0;
  written_ = 0;
  count_ = 0;
  durations_.clear();
  closespill();
  out_.put("// ");
  out_.put(commented(header.name));
  out_.put(": ");
  out_.putnumber(bpm);
  out_.put(
      " beats per minute, written by cantorix.\n"
      "// A piezo buzzer between pin 8 and ground plays it.\n"
      "const int buzzerPin = 8;\n\n"
      "// Frequencies in Hz, 0 for a rest, and lengths in milliseconds.\n"
      "const unsigned int frequencies[] = {");
}

// Both arrays must be separated before count_ goes up, so that they break lines at the same items.
void ArduinoWriter::separate(std::string* to) {
  const char* text = count_ == 0 ? "\n  " : count_ % perline == 0 ? ",\n  " : ", ";
  if (to != nullptr)
    to->append(text);
  else
    out_.put(text);
}

void ArduinoWriter::add(const Item& item) {
  long hz = 0;
  if (!item.isrest()) {
    const int16_t note = caveats_.note(
        item.note, lowest, "tone() plays nothing below 31 Hz: notes below MIDI note 24 played octaves higher");
    hz = std::lround(frequency(note));
  }
  time_ += item.length;
  // With ms32_ at 62.5, two items of length 1 end at 63 and 125, giving 63 and 62 ms.
  const int64_t end = std::llround(static_cast<double>(time_) * ms32_);
  int64_t ms = end - written_;
  // Takes the uncut end, so that a shortened item does not lengthen the next one.
  written_ = end;
  if (ms > longest) {
    ms = longest;
    caveats_.once(length, "delay() waits at most 4294967295 ms: longer items cut to that");
  }
  separate(nullptr);
  out_.putnumber(hz);
  separate(&durations_);
  durations_ += std::to_string(ms);
  if (durations_.size() >= heldlimit) spill();
  ++count_;
}

void ArduinoWriter::end() {
  if (count_ == 0) {  // an array needs an element: one silent item of no length
    separate(nullptr);
    out_.put('0');
    separate(&durations_);
    durations_ += '0';
  }
  out_.put("\n};\nconst unsigned long durations[] = {");
  if (spill_ != nullptr) {
    // Switching a stream from writing to reading needs a repositioning in between.
    std::rewind(spill_);
    char chunk[8192];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, spill_)) > 0;) out_.put(chunk, n);
    if (std::ferror(spill_)) out_.fail(EIO);
    closespill();
  }
  // The text still in memory is the newest, so it follows the file's.
  out_.put(durations_);
  out_.put(
      "\n};\n"
      "const unsigned int count = sizeof(durations) / sizeof(durations[0]);\n\n"
      "void setup() {}\n\n"
      "void loop() {\n"
      "  for (unsigned int i = 0; i < count; ++i) {\n"
      "    if (frequencies[i] > 0) tone(buzzerPin, frequencies[i], durations[i] / 10 * 9);\n"
      "    delay(durations[i]);\n"
      "    noTone(buzzerPin);\n"
      "  }\n"
      "  delay(2000);  // a pause before the tune again\n"
      "}\n");
}

}  // namespace ringtone
