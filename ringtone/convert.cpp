#include "ringtone/convert.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "ringtone/converter.h"
#include "ringtone/filters.h"
#include "ringtone/formats.h"
#include "ringtone/melodychoice.h"
#include "ringtone/survey.h"

namespace ringtone {

namespace {

// The converter with the reader's messages sent where the conversion's go.
class ReportingConverter : public RtttlConverter {
 public:
  ReportingConverter(const char* name, FILE* stream, Reporter& report)
      : RtttlConverter(name, stream), report_(report) {}
  ReportingConverter(const uint8_t* data, int32_t length, Reporter& report)
      : RtttlConverter(data, length), report_(report) {}
  void error(const char* text) override { report_.line(std::string("error: ") + text); }
  void warning(const char* text) override { report_.line(std::string("warning: ") + text); }

 private:
  Reporter& report_;
};

// The filters the options ask for, between the converter and the writer.
// -fit holds the tune, or moves it by a shift counted before (`fitshift`).
class Chain {
 public:
  Chain(const Options& o, MelodySink& writer, const int16_t* fitshift) {
    auto gate = std::make_unique<HeaderGate>(writer);
    gate_ = gate.get();
    MelodySink* next = keep(std::move(gate));
    if (o.named || o.bpm > 0 || !o.unnamed.empty())
      next = keep(std::make_unique<Retitle>(*next, o.named, o.name, o.bpm, o.unnamed));
    if (o.fit && fitshift != nullptr) next = keep(std::make_unique<Transpose>(fitted(*next, *fitshift)));
    if (o.fit && fitshift == nullptr) {
      auto fit = std::make_unique<Fit>(*next);
      fit_ = fit.get();
      next = keep(std::move(fit));
    }
    if (o.trim) next = keep(std::make_unique<Trim>(*next));
    // -hook counts the notes from the chorus on; -start and -length give
    // where it is looked for.
    if (o.hook) next = keep(std::make_unique<Hook>(*next, o.notes));
    const int32_t notes = o.hook ? -1 : o.notes;
    sectioned_ = o.startms > 0 || o.lengthms >= 0 || notes >= 0;
    if (sectioned_) next = keep(std::make_unique<Section>(*next, o.startms, o.lengthms, notes));
    if (o.transpose != 0) next = keep(std::make_unique<Transpose>(*next, o.transpose));
    first_ = next;
  }
  MelodySink& first() { return *first_; }
  // Nothing reached the writer: there was no note, or none is left.
  bool empty() const { return !gate_->begun(); }
  // A damaged file's header stands before its error line even when no item
  // reached the writer: handed on, and the writer ended, once the filters
  // that hold the tune (-fit, -hook) have ended and handed on theirs.
  void release() {
    if (gate_->begun()) return;
    gate_->release();
    gate_->end();
  }
  bool sectioned() const { return sectioned_; }
  // The holding -fit, null without one.
  const Fit* fit() const { return fit_; }

 private:
  MelodySink* keep(std::unique_ptr<MelodySink> filter) {
    filters_.push_back(std::move(filter));
    return filters_.back().get();
  }
  std::vector<std::unique_ptr<MelodySink>> filters_;
  MelodySink* first_;
  HeaderGate* gate_ = nullptr;
  bool sectioned_ = false;
  const Fit* fit_ = nullptr;
};

// Lines one reporter collected, handed to another.
void relay(const std::string& lines, Reporter& report) {
  for (size_t from = 0; from < lines.size();) {
    const size_t end = lines.find('\n', from);
    report.line(lines.substr(from, end - from));
    from = end == std::string::npos ? lines.size() : end + 1;
  }
}

std::string channelname(int16_t channel) { return std::to_string(channel + 1); }

// The converter of the source, set to the part and the notes the options ask for.
std::unique_ptr<RtttlConverter> makeconverter(const Source& source, const Options& options, Reporter& report) {
  std::unique_ptr<RtttlConverter> c =
      source.data != nullptr
          ? std::make_unique<ReportingConverter>(source.data, static_cast<int32_t>(source.size), report)
          : std::make_unique<ReportingConverter>(source.name.c_str(), source.stream, report);
  c->channel_ = options.channel;
  c->melodytrack_ = options.track;
  c->top_ = options.top;
  c->keep_ = options.keep;
  return c;
}

// Takes a melody and keeps nothing.
class Discard : public MelodySink {
 public:
  void begin(const Header&) override {}
  void add(const Item&) override {}
};

}  // namespace

std::string errorline(const std::string& name, int32_t position) {
  char text[40];
  std::snprintf(text, sizeof text, "%s%04lx\n", errormark, static_cast<unsigned long>(static_cast<uint32_t>(position)));
  return name + text;
}

Conversion::Conversion(const Source& source, const Options& options, Reporter& report)
    : source_(source), options_(withpreset(options, source.name)), report_(report) {
  if (source_.data != nullptr) {
    open_ = source_.size <= 0x7FFFFFFF;
    if (!open_) errno = EFBIG;
    return;
  }
  if (source_.stream == nullptr) source_.stream = opened_ = std::fopen(source_.name.c_str(), "rb");
  open_ = source_.stream != nullptr;
}

Conversion::~Conversion() {
  if (opened_ != nullptr) std::fclose(opened_);
}

bool Conversion::isopen() const { return open_; }

const Survey& Conversion::survey() {
  if (!surveyed_) survey_ = surveyfile(source_);
  surveyed_ = true;
  return survey_;
}

// -auto takes the part a listener would call the tune; -track alone takes
// the track's first melody channel.
void Conversion::choosepart() {
  if (!options_.automatic && (options_.track == 0 || options_.channelgiven)) return;
  const Survey& found = survey();
  if (options_.automatic) {
    const Choice choice = choosemelody(found);
    if (choice.track == 0) return;  // no notes: reported after the conversion
    options_.track = choice.track;
    options_.channel = choice.channel;
    report_.line("cantorix: melody: " + describetrack(*found.track(choice.track)) + ", channel " +
                 channelname(choice.channel));
    return;
  }
  const TrackInfo* track = found.track(options_.track);
  const int16_t channel = track != nullptr ? firstchannel(*track) : int16_t{-1};
  if (channel >= 0) options_.channel = channel;
}

// A tune too long for -fit to hold is read twice: the first reading counts
// its pitches and writes nothing, the second moves it by the shift found.
// The first reading's messages are kept until it is known to be the one.
int Conversion::run(TextOut& out) {
  choosepart();
  std::string messages;
  Reporter held(&messages);
  Reading reading = read(out, options_.fit ? held : report_, nullptr);
  if (reading.overflowed) {
    const int16_t shift = reading.shift;
    reading = read(out, report_, &shift);
  } else {
    relay(messages, report_);
  }
  if (reading.code == 0 && !reading.begun) reportnonotes();
  if (reading.code == 0 && options_.automatic && !survey().complete) return reportdamage(out);
  return reading.code;
}

// -auto read the whole file for its choice, also the tracks the conversion
// does not read: damage met there fails the conversion as damage the
// conversion meets itself does, with the reason and the error line.
int Conversion::reportdamage(TextOut& out) {
  const Survey& found = survey();
  if (!found.failure.empty()) report_.line("error: " + found.failure);
  out.put(errorline(source_.name, found.failedat));
  return 1;
}

Conversion::Reading Conversion::read(TextOut& out, Reporter& report, const int16_t* fitshift) {
  Reading reading;
  std::unique_ptr<MelodySink> writer = makewriter(options_.format, out, report);
  if (writer == nullptr) return reading;  // the options admit only known formats
  Chain chain(options_, *writer, fitshift);
  std::unique_ptr<RtttlConverter> converter = makeconverter(source_, options_, report);
  RtttlConverter& c = *converter;
  c.setsink(chain.first());
  const bool ok = c.run() != 0;
  c.finish();
  reading.begun = c.begun();
  if (reading.begun) chain.first().end();
  if (reading.begun && !ok) chain.release();
  if (chain.fit() != nullptr && chain.fit()->overflowed()) {
    reading.overflowed = true;
    reading.shift = chain.fit()->shift();
    return reading;
  }
  if (!ok) {
    out.put(errorline(source_.name, c.eventstart()));
    return reading;
  }
  // The converter found notes, but none is left to write.
  if (reading.begun && chain.empty())
    report.line(chain.sectioned()
                    ? "cantorix: no notes in the section that -start, -length and -notes give; nothing written"
                    : "cantorix: no note is as long as a 32nd note; nothing written");
  reading.code = 0;
  return reading;
}

// Nothing was written: which channels do have notes, and how to take them.
void Conversion::reportnonotes() {
  std::string text = "cantorix: no notes on channel " + channelname(options_.channel);
  if (options_.track > 0) text += " in track " + std::to_string(options_.track);
  const Survey& parts = survey();
  if (parts.division <= 0) return;  // refused at the header, which said why
  std::string found;
  for (int16_t channel = 0; channel < 16; ++channel) {
    std::string tracks;
    for (const TrackInfo& t : parts.tracks) {
      const Part* p = t.part(channel);
      if (p != nullptr && p->notes > 0) tracks += (tracks.empty() ? "" : ", ") + describetrack(t);
    }
    if (!tracks.empty()) found += (found.empty() ? "" : ", ") + channelname(channel) + " (" + tracks + ")";
  }
  if (found.empty()) {
    report_.line(text + "; the file has no notes");
    return;
  }
  const Choice choice = choosemelody(parts);
  std::string option = "-channel " + channelname(choice.channel);
  // The track is named when the channel alone would not find it, and when
  // a track was asked for: the channel alone is then what is in force.
  if (options_.track > 0 || pickedtrack(parts, choice.channel) != choice.track)
    option = "-track " + std::to_string(choice.track) + " " + option;
  report_.line(text + "; notes on channel " + found + "; try " + option + " or -auto");
}

Form melodyform(const Source& source, const Options& options) {
  std::string messages;
  Reporter quiet(&messages);
  Discard nothing;
  Hook hook(nothing, -1);
  std::unique_ptr<RtttlConverter> converter = makeconverter(source, options, quiet);
  converter->setsink(hook);
  converter->run();
  converter->finish();
  if (converter->begun()) hook.end();
  return hook.form();
}

int convertmemory(const uint8_t* data, size_t size, const std::string& name, const Options& options,
                  std::string& output, std::string& messages) {
  Reporter report(&messages);
  Source source;
  source.name = name;
  static const uint8_t empty = 0;
  source.data = data != nullptr ? data : &empty;
  source.size = data != nullptr ? size : 0;
  Conversion conversion(source, options, report);
  if (!conversion.isopen()) {
    report.line(name + ": file too large");
    return 1;
  }
  StringOut out(output);
  return conversion.run(out);
}

}  // namespace ringtone
