// convertfile: the ringtone of a MIDI file, made in memory by the library
// behind cantorix and printed with a newline.
//
//   ./build/convertfile -channel 2 song.mid
//
// It shows the ringtone library: parseoptions reads the option words that
// cantorix takes, and convertmemory runs the whole conversion on bytes held
// in memory, handing back the ringtone and the messages instead of printing
// them.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ringtone/conversionoptions.h"
#include "ringtone/convert.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: convertfile [cantorix options] file.mid\n");
    return 1;
  }
  const std::vector<std::string> words(argv + 1, argv + argc - 1);
  ringtone::Options options;
  std::string problem;
  std::string warning;
  if (!ringtone::parseoptions(words, options, problem, warning)) {
    std::fprintf(stderr, "convertfile: %s\n", problem.c_str());
    return 1;
  }
  if (!warning.empty()) std::fprintf(stderr, "convertfile: %s\n", warning.c_str());

  const char* name = argv[argc - 1];
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    std::perror(name);
    return 1;
  }
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::string ringtone;
  std::string messages;
  const int result = ringtone::convertmemory(bytes.data(), bytes.size(), name, options, ringtone, messages);
  std::fputs(messages.c_str(), stderr);
  std::printf("%s\n", ringtone.c_str());
  return result;
}
