#include "ringtone/convert.h"

#include <cerrno>
#include <cstdio>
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
  ReportingConverter(const char* name, Reporter& report) : RtttlConverter(name), report_(report) {}
  ReportingConverter(const uint8_t* data, int32_t length, Reporter& report)
      : RtttlConverter(data, length), report_(report) {}
  void error(const char* text) override { report_.line(std::string("error: ") + text); }
  void warning(const char* text) override { report_.line(std::string("warning: ") + text); }

 private:
  Reporter& report_;
};

// The filters the options ask for, between the converter and the writer.
class Chain {
 public:
  Chain(const Options& o, MelodySink& writer) {
    MelodySink* next = &writer;
    if (o.named || o.bpm > 0) next = keep(std::make_unique<Retitle>(*next, o.named, o.name, o.bpm));
    if (o.fit) next = keep(std::make_unique<Fit>(*next));
    if (o.trim) next = keep(std::make_unique<Trim>(*next));
    if (o.startms > 0 || o.lengthms >= 0 || o.notes >= 0)
      next = keep(std::make_unique<Section>(*next, o.startms, o.lengthms, o.notes));
    if (o.transpose != 0) next = keep(std::make_unique<Transpose>(*next, o.transpose));
    first_ = next;
  }
  MelodySink& first() { return *first_; }

 private:
  MelodySink* keep(std::unique_ptr<MelodySink> filter) {
    filters_.push_back(std::move(filter));
    return filters_.back().get();
  }
  std::vector<std::unique_ptr<MelodySink>> filters_;
  MelodySink* first_;
};

std::string channelname(int16_t channel) { return std::to_string(channel + 1); }

}  // namespace

std::string errorline(const std::string& name, int32_t position) {
  char text[40];
  std::snprintf(text, sizeof text, "%s%04lx\n", errormark, static_cast<unsigned long>(static_cast<uint32_t>(position)));
  return name + text;
}

Conversion::Conversion(const Source& source, const Options& options, Reporter& report)
    : source_(source), options_(options), report_(report) {
  if (source.data == nullptr) {
    converter_ = std::make_unique<ReportingConverter>(source_.name.c_str(), report_);
  } else if (source.size <= 0x7FFFFFFF) {
    converter_ = std::make_unique<ReportingConverter>(source.data, static_cast<int32_t>(source.size), report_);
  } else {
    errno = EFBIG;
  }
}

Conversion::~Conversion() = default;

bool Conversion::isopen() const {
  return converter_ != nullptr && (converter_->getfile() != nullptr || converter_->ismemory());
}

// -auto takes the part a listener would call the tune; -track alone takes
// the track's first melody channel.
void Conversion::choosepart() {
  if (!options_.automatic && (options_.track == 0 || options_.channelgiven)) return;
  const Survey survey = surveyfile(source_);
  if (options_.automatic) {
    const Choice choice = choosemelody(survey);
    if (choice.track == 0) return;  // no notes: reported after the conversion
    options_.track = choice.track;
    options_.channel = choice.channel;
    report_.line("cantorix: melody: " + describetrack(*survey.track(choice.track)) + ", channel " +
                 channelname(choice.channel));
    return;
  }
  const TrackInfo* track = survey.track(options_.track);
  const int16_t channel = track != nullptr ? firstchannel(*track) : int16_t{-1};
  if (channel >= 0) options_.channel = channel;
}

int Conversion::run(TextOut& out) {
  choosepart();
  std::unique_ptr<MelodySink> writer = makewriter(options_.format, out, report_);
  if (writer == nullptr) return 1;  // the options admit only known formats
  Chain chain(options_, *writer);
  RtttlConverter& c = *converter_;
  c.channel_ = options_.channel;
  c.melodytrack_ = options_.track;
  c.top_ = options_.top;
  c.keep_ = options_.keep;
  c.setsink(chain.first());
  const bool ok = c.run() != 0;
  c.finish();
  if (c.begun()) chain.first().end();
  if (!ok) {
    out.put(errorline(source_.name, c.eventstart()));
    return 1;
  }
  if (!c.begun()) reportnonotes();
  return 0;
}

// Nothing was written: which channels do have notes, and how to take them.
void Conversion::reportnonotes() {
  std::string text = "cantorix: no notes on channel " + channelname(options_.channel);
  if (options_.track > 0) text += " in track " + std::to_string(options_.track);
  const Survey survey = surveyfile(source_);
  if (survey.division <= 0) return;  // refused at the header, which said why
  std::string found;
  for (int16_t channel = 0; channel < 16; ++channel) {
    std::string tracks;
    for (const TrackInfo& t : survey.tracks) {
      const Part* p = t.part(channel);
      if (p != nullptr && p->notes > 0) tracks += (tracks.empty() ? "" : ", ") + describetrack(t);
    }
    if (!tracks.empty()) found += (found.empty() ? "" : ", ") + channelname(channel) + " (" + tracks + ")";
  }
  if (found.empty()) {
    report_.line(text + "; the file has no notes");
    return;
  }
  const Choice choice = choosemelody(survey);
  std::string option = "-channel " + channelname(choice.channel);
  if (pickedtrack(survey, choice.channel) != choice.track)
    option = "-track " + std::to_string(choice.track) + " " + option;
  report_.line(text + "; notes on channel " + found + "; try " + option + " or -auto");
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
