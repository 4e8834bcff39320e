// What the companion commands share: the escape rule of their messages and
// the reading of an order argument.
#include "companion/command_line.hpp"

#include <gtest/gtest.h>

#include <string>

namespace dorvenk {
namespace {

TEST(CommandLinePrintable, ControlBytesAreShownAsHex) {
  EXPECT_EQ(printable("data.txt"), "data.txt");
  EXPECT_EQ(printable(std::string("a\x1b[31mb\x7f\n", 9)), "a\\x1B[31mb\\x7F\\x0A");
  EXPECT_EQ(printable(std::string("\0x", 2)), "\\x00x");
  EXPECT_EQ(printable("\xe3\x83\x87"), "\xe3\x83\x87");  // UTF-8 stays as it is
  // The tool's one rule: no C1 control, no byte that is no whole UTF-8
  // character, and a backslash doubled so that an escape is always a byte.
  EXPECT_EQ(printable("\xc2\x9b" "2J"), "\\xC2\\x9B2J");
  EXPECT_EQ(printable("\x83\x66\xff"), "\\x83f\\xFF");
  EXPECT_EQ(printable("a\\x1b"), "a\\\\x1b");
}

TEST(CompanionParseOrder, AcceptsOnlyWholeNumbersFrom1To100) {
  const struct {
    const char* text;
    int order;
  } cases[] = {
      {"1", 1},    {"2", 2},    {"99", 99}, {"100", 100}, {"007", 7},  {"0100", 100}, {"0", 0},
      {"101", 0},  {"1000", 0}, {"-1", 0},  {"+1", 0},    {"1.0", 0},  {"1e1", 0},    {" 1", 0},
      {"1 ", 0},   {"", 0},     {"x1", 0},  {"1x", 0},    {"0x10", 0}, {"4294967297", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_order(c.text), c.order) << "\"" << c.text << "\"";
  EXPECT_EQ(parse_order(nullptr), 0);
}

}  // namespace
}  // namespace dorvenk
