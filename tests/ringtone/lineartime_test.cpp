// Every reader of ringtone texts takes time in proportion to the text: a
// text of 1 MB of the shape that costs each reader most (a finding on every
// item, lines without a colon, repeats, folded lines) takes no more than a
// small multiple of 1024 texts of 1 KB of that shape. The cost is the
// thread's processor time, the least of three runs, so that other work on
// the machine does not count; a reader whose time grows with the square of
// the text takes a thousand times as long.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <ostream>
#include <string>

#include "ringtone/formats.h"
#include "ringtone/rtttlcheck.h"

namespace {

// How the shape is read: one of the parsers, or the strict check with
// every finding placed by line and column, as cantorix-rtttlcheck does it.
void parse(const char* format, const std::string& text) {
  ringtone::Ringtone tone;
  std::string problem;
  ringtone::parsemelody(format, text, false, tone, problem);
}
void check(const std::string& text) {
  const std::vector<ringtone::Finding> findings = ringtone::checkrtttl(text);
  const ringtone::LineColumns places(text);
  size_t length = 0;
  for (const ringtone::Finding& f : findings) length += places.at(f.offset).size();
  EXPECT_GT(length, 0u);
}

struct Shape {
  const char* name;
  std::string head, piece, tail;  // the piece repeated up to the size
  std::function<void(const std::string&)> read;
};
void PrintTo(const Shape& c, std::ostream* os) { *os << c.name; }

std::string text(const Shape& s, size_t size) {
  std::string t = s.head;
  while (t.size() + s.piece.size() + s.tail.size() <= size) t += s.piece;
  return t + s.tail;
}

double cputime(const std::function<void()>& work) {
  double best = 1e30;
  for (int run = 0; run < 3; ++run) {
    timespec start, stop;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    work();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &stop);
    best = std::min(best, static_cast<double>(stop.tv_sec - start.tv_sec) + (stop.tv_nsec - start.tv_nsec) * 1e-9);
  }
  return best;
}

class TextReaders : public testing::TestWithParam<Shape> {};

TEST_P(TextReaders, TakeTimeInProportionToTheText) {
  const Shape& s = GetParam();
  const std::string small = text(s, 1024), large = text(s, 1 << 20);
  const double smalls = cputime([&] {
    for (int i = 0; i < 1024; ++i) s.read(small);
  });
  const double larges = cputime([&] { s.read(large); });
  EXPECT_LT(larges, 8 * smalls) << "1 MB: " << larges << " s, 1024 times 1 KB: " << smalls << " s";
}

const auto rtttl = [](const std::string& t) { parse("rtttl", t); };
const auto imelody = [](const std::string& t) { parse("imelody", t); };
const auto fmf = [](const std::string& t) { parse("fmf", t); };
const std::string imelodyhead = "BEGIN:IMELODY\r\nVERSION:1.2\r\nBEAT:120\r\n";
const std::string fmfhead = "Filetype: Flipper Music Format\nVersion: 0\n";

INSTANTIATE_TEST_SUITE_P(
    Shapes, TextReaders,
    testing::Values(Shape{"CheckAFindingPerItem", "n:d=4,o=5,b=100:", "x,", "x", check},
                    Shape{"CheckAFindingPerLine", "n:d=4,o=5,b=100:", "c,\n", "c", check},
                    Shape{"CheckANameOfControlCharacters", "", "\x01", ":d=4:c", check},
                    Shape{"RtttlNotes", "n:d=4,o=5,b=100:", "8c#.6,", "c", rtttl},
                    Shape{"RtttlBlanksBetweenNotes", "n:d=4,o=5,b=100:", " \r\n c ,", "c", rtttl},
                    Shape{"RtttlDefaultsWithoutNotes", "n:", "d=4,", "d=4:c", rtttl},
                    Shape{"IMelodyNotes", imelodyhead + "MELODY:", "*4c3#d2", "r1\r\nEND:IMELODY\r\n", imelody},
                    Shape{"IMelodyFoldedLines", imelodyhead + "MELODY:c3", "\r\n e2", "\r\nEND:IMELODY\r\n", imelody},
                    Shape{"IMelodyRepeats", imelodyhead + "MELODY:", "(c3@2)", "\r\nEND:IMELODY\r\n", imelody},
                    Shape{"IMelodyUnknownLines", imelodyhead, "X-LINE:1\r\n", "MELODY:c3\r\nEND:IMELODY\r\n", imelody},
                    Shape{"FmfLinesWithoutAColon", fmfhead, "\n", "Notes: c", fmf},
                    Shape{"FmfWordsWithoutAColon", fmfhead, "a b\n", "Notes: c", fmf},
                    Shape{"FmfNotes", fmfhead + "Notes: ", "8c#6., ", "c", fmf}),
    [](const testing::TestParamInfo<Shape>& p) { return p.param.name; });

}  // namespace
