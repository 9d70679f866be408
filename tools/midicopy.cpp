// cantorix-midicopy: copies a MIDI file event by event, moving or dropping channels.
//   cantorix-midicopy [-map FROM=TO]... [-drop CH]... in.mid out.mid
//
// Channels are numbered 1-16, as with cantorix -channel. The options set one
// entry of the copier's channel table each, in order, so a later option for
// the same channel replaces an earlier one, and -map 1=2 -map 2=1 swaps two
// channels. "-" reads standard input or writes standard output. On any
// failure the output file is left as it was.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/commandline.h"
#include "cli/input.h"
#include "cli/outputfile.h"
#include "midi/midicopier.h"
#include "midi/midiwriter.h"
#include "tools/toolsupport.h"

namespace {

enum Choice : uint8_t { mapoption, dropoption };
const cli::Usage usage{
    "cantorix-midicopy",
    "[-map FROM=TO]... [-drop CH]... in.mid out.mid",
    {{"map", 0, "FROM=TO", "move channel FROM to channel TO (channels 1-16)", "FROM=TO with channels 1-16"},
     {"drop", 0, "CH", "leave channel CH out (a channel 1-16)", "a channel 1-16"}},
    "in.mid may be - for standard input, out.mid - for standard output.\n"};

struct ChannelTable {
  int16_t target[16];  // output channel index per input channel index, -1 drops it
  ChannelTable() {
    for (int16_t i = 0; i < 16; ++i) target[i] = i;
  }
};

// "FROM=TO" with both channels 1-16.
bool parsemap(const char* text, int16_t& from, int16_t& to) {
  const char* equals = std::strchr(text, '=');
  if (equals == nullptr) return false;
  const std::string left(text, static_cast<size_t>(equals - text));
  return tools::parsechannel(left.c_str(), from) && tools::parsechannel(equals + 1, to);
}

// Reads the options into the table; false with the exit code in code when
// the run ends here (help, version, a bad option).
bool parseoptions(cli::CommandLine& line, ChannelTable& table, int& code) {
  while (line.next()) {
    int16_t from = 0;
    int16_t to = 0;
    if (line.option() == mapoption) {
      if (line.value() == nullptr || !parsemap(line.value(), from, to)) {
        code = line.refusevalue();
        return false;
      }
      table.target[from] = to;
    } else {
      if (!tools::parsechannel(line.value(), from)) {
        code = line.refusevalue();
        return false;
      }
      table.target[from] = -1;
    }
  }
  code = line.finish();
  return line.stop() == cli::CommandLine::ended;
}

int copy(const char* inname, const char* outname, const ChannelTable& table) {
  cli::Input in;
  if (!in.open(inname)) return tools::fail(in.problem());
  tools::Voiced<MidiCopier> copier(in.name().c_str(), in.stream());
  // The numbers were checked when the options were read; the copier's own
  // checks end the program.
  for (int16_t channel = 0; channel < 16; ++channel) {
    if (table.target[channel] < 0)
      copier.dropchannel(channel);
    else
      copier.mapchannel(channel, table.target[channel]);
  }
  cli::OutputFile out;
  if (!out.open(outname, &in, cli::OutputFile::seekable)) return tools::fail(out.problem());
  int16_t copied = 0;
  {
    // Destroying the writer completes the file: track count, last track length.
    tools::Voiced<MidiWriter> writer(out.name().c_str(), out.stream());
    copier.setwriter(&writer);
    copied = copier.run();
    copier.resetwriter();
  }
  if (!copied) {
    tools::readerror(in.name(), copier.eventstart());
    return 1;
  }
  return tools::commit(out);
}

}  // namespace

int main(int argc, char** argv) {
  cli::setprogram(usage.program);
  cli::CommandLine line(usage, argc, argv);
  ChannelTable table;
  int code = 0;
  if (!parseoptions(line, table, code)) return code;
  if (line.operandcount() != 2) return line.misuse();
  return copy(line.operand(0), line.operand(1), table);
}
