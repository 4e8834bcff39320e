// The fast "%.6lG" writer against the C library's printf and the general
// std::to_chars, byte for byte, over millions of seeded values and every
// kind of edge: exact ties at the sixth digit, values an ulp either side of
// a tie and of a rounding to the next power of ten, the switches between
// fixed and exponent form (1E-05 / 0.0001, 999999.5 / 1E+06), the ends of
// the fast range and the values it hands on, the values whose double
// product with 10^(5-X) lands near an integer or a half (where the writer
// leaves the product for the exact quotient), values of few decimals, and
// that neither writer stores past its room.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "printf_compare.hpp"
#include "text/format.hpp"
#include "text/g6.hpp"

namespace dorvenk {
namespace {

using test_support::Random;

std::string printf_text(double value) { return test_support::printf_text("%.6G", value); }

std::string to_chars_text(double value) {
  char buffer[400];
  char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6).ptr;
  for (char* c = buffer; c != end; ++c) {
    if (*c == 'e') *c = 'E';
  }
  return std::string(buffer, end);
}

// Bytes past a writer's room, which it must leave as they are.
constexpr char GUARD = '#';
constexpr std::size_t GUARD_BYTES = 16;

void expect_matches(double value, bool with_printf) {
  const std::string want = to_chars_text(value);
  char buffer[G6_FAST_TEXT + GUARD_BYTES];
  std::memset(buffer + G6_FAST_TEXT, GUARD, GUARD_BYTES);
  const char* end = write_g6_fast(buffer, value);
  for (std::size_t i = G6_FAST_TEXT; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], GUARD) << want;
  const double magnitude = std::fabs(value);
  if (magnitude >= 0x1p-40 && magnitude < 0x1p100) {
    ASSERT_NE(end, nullptr) << want;
    ASSERT_EQ(std::string(static_cast<const char*>(buffer), end), want) << std::hexfloat << value;
  } else {
    ASSERT_EQ(end, nullptr) << want;
  }
  std::string appended;
  append_g6(appended, value);
  ASSERT_EQ(appended, want) << std::hexfloat << value;
  if (with_printf) {
    ASSERT_EQ(want, printf_text(value)) << std::hexfloat << value;
  }
}

std::vector<double> edge_values() {
  std::vector<double> v = {0.0,      -0.0,     1.0,       -1.0,    0.0001,   0.00001,  0.0000999995, 0.00009999949,
                           999999.5, 999999.4, 1e6,       1e15,    1e100,    1e-100,   0x1p-40,      -0x1p-40,
                           0x1p100,  -0x1p100, 123456.5,  1234565, 0.1234565, 1.5,     2.5,          100000.5,
                           3.0 / 7,  1e30,     1e-12,     1e-13,   std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::max()};
  for (double d : std::vector<double>(v)) {
    v.push_back(std::nextafter(d, 0.0));
    v.push_back(std::nextafter(d, 1e308));
  }
  // Exact ties: d + 0.5 units of the sixth digit, for dyadic values: the
  // integers 100000.5 .. and their halvings and doublings.
  for (std::int64_t d = 100000; d < 1000000; d += 7) {
    for (int shift = -30; shift <= 30; shift += 3) {
      const double tie = std::ldexp(static_cast<double>(2 * d + 1), shift - 1);
      v.push_back(tie);
      v.push_back(std::nextafter(tie, 0.0));
      v.push_back(std::nextafter(tie, 1e308));
      v.push_back(-tie);
    }
  }
  // Powers of ten and the values just below them that round up to them.
  for (int k = -13; k <= 30; ++k) {
    const double p = std::pow(10.0, k);
    for (double d : {p, p * 0.9999995, p * 0.99999949999, p * 0.9999995000001}) {
      v.push_back(d);
      v.push_back(std::nextafter(d, 0.0));
      v.push_back(std::nextafter(d, 1e308));
    }
  }
  return v;
}

TEST(G6Writer, EdgeValuesAsPrintfWritesThem) {
  for (double value : edge_values()) expect_matches(value, true);
}

TEST(G6Writer, MillionsOfRandomValuesAsPrintfAndToChars) {
  Random rng{31};
  for (int i = 0; i < 3000000; ++i) {
    expect_matches(test_support::random_bit_pattern(rng, -45, 150), i < 1000000);  // 2^-45 .. 2^104
  }
  // Values with six decimals, as data files hold them, and their
  // differences.
  for (int i = 0; i < 1000000; ++i) {
    const double a = static_cast<double>(static_cast<std::int64_t>(rng.next_u64() % 20000000) - 10000000) / 1e6;
    const double b = a * 0.75;
    expect_matches(a, i < 300000);
    expect_matches(a - b, false);
  }
}

// The writer takes its digits from the double product magnitude * 10^(5-X)
// unless the product's fraction lies within 2^-28 of 0, 1/2 or 1: values
// whose product lands on, just inside and just outside those margins, for
// every decimal exponent X of the product's range (-13 to 5), and their
// neighbours a few ulps either side.
TEST(G6Writer, ProductsNearAnIntegerOrAHalfAsPrintf) {
  const double margin = 0x1p-28;
  const double fractions[] = {0.0,          margin / 4,   margin,       2 * margin,       0.25,
                              0.5 - 2 * margin, 0.5 - margin, 0.5 - margin / 4, 0.5, 0.5 + margin / 4,
                              0.5 + margin, 0.5 + 2 * margin, 1 - 2 * margin, 1 - margin, 1 - margin / 4};
  Random rng{47};
  for (int x = -13; x <= 5; ++x) {
    for (int trial = 0; trial < 40; ++trial) {
      const auto whole = static_cast<double>(100000 + rng.next_u64() % 900000);
      for (double fraction : fractions) {
        double value = (whole + fraction) / std::pow(10.0, 5 - x);
        for (int step = 0; step < 4; ++step) value = std::nextafter(value, 0.0);
        for (int step = 0; step < 9; ++step) {
          expect_matches(value, true);
          expect_matches(-value, false);
          value = std::nextafter(value, 1e308);
        }
      }
    }
    // The ends of the product's range: 100000 and 999999.5 (rounds to the
    // next power of ten) units of the sixth digit.
    for (double units : {99999.5, 100000.0, 999999.0, 999999.4999999, 999999.5, 999999.5000001}) {
      double value = units / std::pow(10.0, 5 - x);
      for (int step = 0; step < 3; ++step) value = std::nextafter(value, 0.0);
      for (int step = 0; step < 7; ++step) {
        expect_matches(value, true);
        value = std::nextafter(value, 1e308);
      }
    }
  }
}

// Data files often hold values of few decimals and small integers, whose
// products are whole numbers or exact halves: all of them take the exact
// quotient.
TEST(G6Writer, ValuesOfFewDecimalsAsPrintf) {
  for (int i = -20000; i <= 20000; ++i) {
    expect_matches(i, true);
    expect_matches(i / 8.0, true);
    expect_matches(i / 100.0, true);
    expect_matches(i * 1e-6, true);
    expect_matches(i * 1234.5, true);
  }
  for (double value : {0.1, 0.2, 0.3, 0.7, 1.05, 2.675, 1e-5, 1e-4, 5e-5, 0.00015, 12345.65, 123456.5, 999999.5,
                       1000000.5, 9999995.0, 0.000123456789, 1.23456789e-13})
    expect_matches(value, true);
}

// The whole writer, every value included (zeros, infinities, NaN, the
// smallest and largest magnitudes, subnormals): the same text as
// append_g6, and nothing stored past G6_TEXT_ROOM.
TEST(G6Writer, WholeWriterKeepsToItsRoom) {
  std::vector<double> values;
  const std::vector<double> edges = edge_values();
  for (std::size_t i = 0; i < edges.size(); i += i < 200 ? 1 : 29) values.push_back(edges[i]);
  for (double v : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::min(),
                   -std::numeric_limits<double>::min(), -std::numeric_limits<double>::denorm_min(),
                   -std::numeric_limits<double>::max(), 1.23456e-308, -9.99999e-310, 1e300, -9.999995e299})
    values.push_back(v);
  Random rng{53};
  for (int i = 0; i < 100000; ++i) values.push_back(test_support::random_bit_pattern(rng, -1023, 2047));
  for (double value : values) {
    char buffer[G6_TEXT_ROOM + GUARD_BYTES];
    std::memset(buffer, GUARD, sizeof buffer);
    const char* end = write_g6(buffer, value);
    for (std::size_t i = G6_TEXT_ROOM; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], GUARD) << std::hexfloat << value;
    std::string appended;
    append_g6(appended, value);
    ASSERT_EQ(std::string(static_cast<const char*>(buffer), end), appended) << std::hexfloat << value;
    if (std::isfinite(value)) {
      ASSERT_EQ(appended, printf_text(value)) << std::hexfloat << value;
    }
  }
}

}  // namespace
}  // namespace dorvenk
