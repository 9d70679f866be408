// The formats through the program: the sketch it writes compiles as C++
// against the three Arduino calls it uses.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/fixtures.h"

namespace {

const std::string odetojoy = std::string(CANTORIX_SOURCE_DIR) + "/examples/odetojoy.mid";

TEST(ProgramFormats, ArduinoSketchCompiles) {
  TempFile sketch({}, ".ino");
  const RunResult written = runprogram({CANTORIX_BIN, "-format", "arduino", odetojoy, sketch.path()});
  ASSERT_EQ(written.code, 0) << written.err;
  EXPECT_EQ(written.err, "");
  const std::string stub =
      "void tone(int pin, unsigned int hz, unsigned long ms = 0);\n"
      "void noTone(int pin); void delay(unsigned long ms);\n";
  TempFile header(Bytes(stub.begin(), stub.end()), ".h");
  const RunResult compiled = runprogram({CANTORIX_CXX, "-x", "c++", "-std=c++11", "-fsyntax-only", "-Wall", "-Wextra",
                                         "-Werror", "-include", header.path(), sketch.path()});
  EXPECT_EQ(compiled.code, 0) << compiled.err;
  // The tune's first notes: E4, E4, F4, G4 at 100 beats per minute.
  const Bytes text = sketch.contents();
  const std::string sketchtext(text.begin(), text.end());
  EXPECT_NE(sketchtext.find("frequencies[] = {\n  330, 330, 349, 392,"), std::string::npos) << sketchtext;
  EXPECT_NE(sketchtext.find("durations[] = {\n  600, 600, 600, 600,"), std::string::npos) << sketchtext;
}

}  // namespace
