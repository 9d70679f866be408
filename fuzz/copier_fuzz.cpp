// Fuzz target: the copier into a writer, then the reader on the copy.
// Whatever the copier writes reads back without error, also when the input
// fails part of the way (the writer completes what it began). When the input is copied without error, the copy
// holds the same channel events, in the same order, at the same ticks of the
// same tracks (less a dropped channel, when the input asks for one), unless
// a pause long enough to end a track is found in either.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/eventlog.h"
#include "midi/midicopier.h"
#include "midi/midiwriter.h"

namespace {

class QuietCopier : public fuzz::Harness<MidiCopier> {
 public:
  using Harness::Harness;
  void error(const char*) override {}
  void warning(const char*) override {}
};

class QuietWriter : public MidiWriter {
 public:
  using MidiWriter::MidiWriter;
  int errors = 0;
  void error(const char*) override { ++errors; }
  void warning(const char*) override {}
};

// The channel of a decoded channel event ("noteon(3,60,64)" is 3); -1 for a raw one.
int channelof(const std::string& call) {
  if (call.compare(0, 9, "rawevent(") == 0) return -1;
  return std::atoi(call.c_str() + call.find('(') + 1);
}

// A pitch bend whose data bytes have bit 7 set reaches the handler as a
// value beyond 14 bits, where the two bytes overlap; the writer can only
// write its low 14 bits, which are what the copy holds.
std::string fourteenbits(const std::string& event, size_t callstart) {
  if (event.compare(callstart, 10, "pitchbend(") != 0) return event;
  const size_t comma = event.find(',', callstart);
  const long value = std::atol(event.c_str() + comma + 1);
  return event.substr(0, comma + 1) + std::to_string(static_cast<uint16_t>(value) & 0x3FFF) + ")";
}

// The channel events of a reading, "track tick call" each.
std::vector<std::string> channelevents(const std::vector<std::string>& events, int dropped) {
  std::vector<std::string> out;
  for (const std::string& e : events) {
    const size_t callstart = e.find(' ', e.find(' ') + 1) + 1;
    const std::string call = e.substr(callstart);
    if (fuzz::ischannelevent(call) && (dropped < 0 || channelof(call) != dropped))
      out.push_back(fourteenbits(e, callstart));
  }
  return out;
}

// The copy goes to one temporary file, emptied for every input.
FILE* copyfile() {
  static FILE* file = std::tmpfile();
  FUZZ_CHECK(file != nullptr);
  FUZZ_CHECK(ftruncate(fileno(file), 0) == 0);
  std::rewind(file);
  return file;
}

std::vector<uint8_t> contents(FILE* file) {
  FUZZ_CHECK(std::fflush(file) == 0);
  FUZZ_CHECK(std::fseek(file, 0, SEEK_END) == 0);
  const long size = std::ftell(file);
  std::rewind(file);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  FUZZ_CHECK(std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size());
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Input in = fuzz::splitinput(data, size);
  const int dropped = (in.extra & 0x10) ? in.extra & 0x0F : -1;

  FILE* copyto = copyfile();
  int16_t copied;
  {
    std::unique_ptr<fuzz::MemoryStream> stream;
    auto copier = fuzz::openreader<QuietCopier>(in.source, in.file, stream);
    copier->setoptions(in.options);
    if (dropped >= 0) copier->dropchannel(static_cast<int16_t>(dropped));
    QuietWriter writer(nullptr, copyto);
    copier->setwriter(&writer);
    copied = copier->run();
    FUZZ_CHECK(copied == 0 || copied == 1);
    FUZZ_CHECK(writer.errors == 0);
  }  // the writer completes the copy here
  const std::vector<uint8_t> copy = contents(copyto);
  // No header was read: nothing was written.
  if (copy.empty()) {
    FUZZ_CHECK(!copied);
    return 0;
  }
  std::unique_ptr<fuzz::MemoryStream> inputstream, copystream;
  auto output = fuzz::openreader<fuzz::EventLog<MidiReader>>(in.source, copy, copystream);
  output->setoptions(in.options);
  FUZZ_CHECK(output->run() == 1);
  if (!copied) return 0;

  auto input = fuzz::openreader<fuzz::EventLog<MidiReader>>(in.source, in.file, inputstream);
  input->setoptions(in.options);
  FUZZ_CHECK(input->run() == 1);
  // Events that are not written (a dropped channel, an End of Track inside
  // the chunk, data the copier cannot reach) leave their delta times to the
  // next event, and a pause merged so may reach the limits (2^24 ticks, an
  // hour) at which a reader ends a track. Such copies are only read.
  if (input->called("largepause(") || output->called("largepause(")) return 0;
  const std::vector<std::string> expected = channelevents(input->events, dropped);
  const std::vector<std::string> got = channelevents(output->events, -1);
  if (got != expected) {
    for (size_t i = 0; i < expected.size() || i < got.size(); ++i) {
      const char* a = i < expected.size() ? expected[i].c_str() : "-";
      const char* b = i < got.size() ? got[i].c_str() : "-";
      if (expected.size() <= i || got.size() <= i || expected[i] != got[i]) {
        std::fprintf(stderr, "event %zu: input %s, copy %s\n", i, a, b);
        break;
      }
    }
    fuzz::failed("the copy holds the input's channel events", __FILE__, __LINE__);
  }
  return 0;
}
