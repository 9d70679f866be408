// midicopy: copies a MIDI file event by event, moving or dropping channels.
//   midicopy [-map FROM=TO]... [-drop CH]... in.mid out.mid
//
// Channels are numbered 1-16, as with cantorix -channel. The options set one
// entry of the copier's channel table each, in order, so a later option for
// the same channel replaces an earlier one, and -map 1=2 -map 2=1 swaps two
// channels. On any failure no output file is left behind.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "midi/midicopier.h"
#include "midi/midiwriter.h"
#include "tools/toolsupport.h"

namespace {

void usage() { std::fputs("usage: midicopy [-map FROM=TO]... [-drop CH]... in.mid out.mid\n", stderr); }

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

// Reads the options into the table; the index of the first file name, or 0
// after reporting a bad option.
int parseoptions(int argc, char** argv, ChannelTable& table) {
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    const std::string option = argv[arg];
    if (option != "-map" && option != "-drop") {
      tools::error("invalid option " + option);
      return 0;
    }
    const char* value = arg + 1 < argc ? argv[++arg] : nullptr;
    int16_t from = 0;
    int16_t to = 0;
    if (option == "-map") {
      if (value == nullptr || !parsemap(value, from, to)) {
        tools::error("option -map requires FROM=TO with channels 1-16");
        return 0;
      }
      table.target[from] = to;
    } else {
      if (value == nullptr || !tools::parsechannel(value, from)) {
        tools::error("option -drop requires a channel 1-16");
        return 0;
      }
      table.target[from] = -1;
    }
  }
  return arg;
}

int copy(const char* inname, const char* outname, const ChannelTable& table) {
  MidiCopier copier(inname);
  if (copier.getfile() == nullptr) {
    tools::openerror(copier, inname, errno);
    return 1;
  }
  if (tools::samefile(inname, outname)) {
    copier.error("input and output are the same file");
    return 1;
  }
  // The numbers were checked when the options were read; the copier's own
  // checks end the program.
  for (int16_t channel = 0; channel < 16; ++channel) {
    if (table.target[channel] < 0)
      copier.dropchannel(channel);
    else
      copier.mapchannel(channel, table.target[channel]);
  }
  tools::OutputFile out(outname);
  if (out.stream() == nullptr) {
    tools::openerror(copier, outname, errno);
    return 1;
  }
  int16_t copied = 0;
  {
    // Destroying the writer completes the file: track count, last track length.
    MidiWriter writer(outname, out.stream());
    copier.setwriter(&writer);
    copied = copier.run();
    copier.resetwriter();
  }
  if (!copied) {
    tools::readerror(copier, inname, copier.eventstart());
    return 1;
  }
  return out.finish() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  ChannelTable table;
  const int arg = parseoptions(argc, argv, table);
  if (arg == 0 || argc - arg != 2) {
    usage();
    return 1;
  }
  return copy(argv[arg], argv[arg + 1], table);
}
