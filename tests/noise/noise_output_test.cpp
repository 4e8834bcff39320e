// What dorvenk-noise prints: its estimate reads back through the tool's
// number scanner as the same double.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "noise/noise_cli.hpp"
#include "text/scan.hpp"

namespace dorvenk {
namespace {

// The printed estimate reads back through the tool's number scanner as the
// same double, for the whole range of values the command can print.
TEST(MadNoise, PrintedFormReadsBackAsTheSameDouble) {
  const double values[] = {0.0,     1.0,    0.1,           2.0 / 3.0, 1.0483580825075307, 1e-300,
                           5e-324,  DBL_MIN, 2.2250738585072009e-308, 123456789.0, 1e22, DBL_MAX};
  for (const double v : values) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(write_sigma(v, out));
    std::fclose(out);
    const std::string text(buffer, size);
    std::free(buffer);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::istringstream in(text);
    Scanner scanner = make_scanner(in.rdbuf());
    double back = -1.0;
    ASSERT_EQ(scan_double(scanner, back), ScanStatus::ok) << text;
    EXPECT_EQ(back, v) << text;
    EXPECT_FALSE(std::signbit(back)) << text;
    std::string rest;
    EXPECT_EQ(scan_word(scanner, rest), ScanStatus::end) << text;  // nothing after the number
  }
}

}  // namespace
}  // namespace dorvenk
