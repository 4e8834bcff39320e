#include "text/g6.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace dorvenk {
namespace {

// 128-bit unsigned integers, a GCC and Clang extension on x86-64.
__extension__ typedef unsigned __int128 u128;

// 10^k for k = 0..27, all below 2^90.
struct PowersOfTen {
  u128 value[28];
  constexpr PowersOfTen() : value() {
    value[0] = 1;
    for (int k = 1; k < 28; ++k) value[k] = value[k - 1] * 10;
  }
};
constexpr PowersOfTen POWERS_OF_TEN;

// 10^k for k = 0..19 in 64 bits, for the products of the direct path.
struct SmallPowersOfTen {
  std::uint64_t value[20];
  constexpr SmallPowersOfTen() : value() {
    value[0] = 1;
    for (int k = 1; k < 20; ++k) value[k] = value[k - 1] * 10;
  }
};
constexpr SmallPowersOfTen SMALL_POWERS_OF_TEN;

// "00", "01", .. "99": two digits a lookup.
struct DigitPairs {
  char text[200];
  constexpr DigitPairs() : text() {
    for (int i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr DigitPairs DIGIT_PAIRS;

void put_pair(char* out, std::uint64_t pair) { std::memcpy(out, &DIGIT_PAIRS.text[2 * pair], 2); }

// The two digit bytes of `pair` (0..99), the first in the lower byte.
std::uint64_t digit_pair(std::uint64_t pair) {
  const auto first = static_cast<unsigned char>(DIGIT_PAIRS.text[2 * pair]);
  const auto second = static_cast<unsigned char>(DIGIT_PAIRS.text[2 * pair + 1]);
  return first | std::uint64_t{second} << 8;
}

// Stores the eight bytes of `word` at `out`, the lowest byte first.
void store_word(char* out, std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &word, 8);
  } else {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(word >> (8 * i) & 0xFF);
  }
}

// The doubles nearest to 10^-12 .. 10^30.
constexpr double NEAR_POWERS_OF_TEN[] = {1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2,
                                         1e-1,  1e0,   1e1,   1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                         1e10,  1e11,  1e12,  1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20,
                                         1e21,  1e22,  1e23,  1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30};

// m * 2^e * 10^k as a quotient truncated to an integer and that quotient
// rounded once, an exact tie to the even one.
struct Scaled {
  std::uint64_t truncated;
  std::uint64_t rounded;
};

// Rounds numerator / 2^shift (shift >= 1), ties to even.
Scaled round_shifted(u128 numerator, int shift) {
  // The quotient with one more bit: its lowest bit is the half, and any
  // bit below it makes the rest more than a half.
  const u128 doubled = numerator >> (shift - 1);
  const bool below_half_bits = (numerator & ((static_cast<u128>(1) << (shift - 1)) - 1)) != 0;
  const auto quotient = static_cast<std::uint64_t>(doubled >> 1);
  const bool half = (static_cast<std::uint64_t>(doubled) & 1) != 0;
  const bool up = half && (below_half_bits || (quotient & 1) != 0);
  return {quotient, quotient + (up ? 1 : 0)};
}

// round(m * 2^e * 10^k), ties to even, for |k| <= 27 and the ranges
// write_g6_fast admits (every product below stays inside 128 bits).
Scaled rounded_scaled(std::uint64_t m, int e, int k) {
  if (k >= 0 && k < 20 && e < 0) {
    // The common case, a magnitude below 10^6 with bits below its units:
    // one 64 by 64 bit product, and the divisor 2^-e is a power of two,
    // so a shift divides.
    return round_shifted(static_cast<u128>(m) * SMALL_POWERS_OF_TEN.value[k], -e);
  }
  u128 numerator = m;
  u128 denominator = 1;
  if (k >= 0) {
    numerator *= POWERS_OF_TEN.value[k];
  } else {
    denominator = POWERS_OF_TEN.value[-k];
  }
  if (e >= 0) {
    numerator <<= e;
  } else {
    denominator <<= -e;
  }
  const u128 quotient = numerator / denominator;
  const u128 twice_rest = 2 * (numerator - quotient * denominator);
  const bool up = twice_rest > denominator || (twice_rest == denominator && (quotient & 1) != 0);
  return {static_cast<std::uint64_t>(quotient), static_cast<std::uint64_t>(quotient) + (up ? 1 : 0)};
}

// 10^0 .. 10^18, every one an exact double.
constexpr double EXACT_POWERS_OF_TEN[] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                          1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

// How near the fraction of the double product may come to 0, 1/2 or 1
// before the product no longer settles the digits.
constexpr double PRODUCT_MARGIN = 0x1p-28;

// The six digits of magnitude * 10^(5-x), 0 <= 5-x <= 18, from one double
// product, when that product settles them: the product of the magnitude
// and the exact 10^(5-x) is rounded once, so below 10^6 < 2^20 it is
// within 2^-34 of the exact one; when its fraction is farther than
// PRODUCT_MARGIN from 0, 1/2 and 1, its whole part is the exact quotient's
// and the side of the half it lies on is the exact one's, which settles the
// rounding (no tie is near). False for any other product, which the exact
// quotient then settles.
bool digits_by_product(double magnitude, int x, std::uint64_t& digits) {
  const double scaled = magnitude * EXACT_POWERS_OF_TEN[5 - x];
  if (!(scaled >= 100000.0 && scaled < 1000000.0)) return false;
  const auto whole = static_cast<std::int64_t>(scaled);
  const double fraction = scaled - static_cast<double>(whole);  // exact: whole and scaled are near
  // The distance from the half, exact too (fraction is a multiple of
  // 2^-36 below 1): farther than the margin from 1/2 and from 0 and 1.
  const double from_half = std::fabs(fraction - 0.5);
  if (!(from_half > PRODUCT_MARGIN && from_half < 0.5 - PRODUCT_MARGIN)) return false;
  digits = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
  return true;
}

// The six digits of m * 2^e from the exact quotient, starting from the
// exponent guess x; returns the decimal exponent they belong to. Kept out
// of line: the common values never come here, and the 128-bit work would
// cost them registers.
[[gnu::noinline]] int exact_digits(std::uint64_t m, int e, int x, std::uint64_t& digits) {
  for (;;) {
    const Scaled scaled = rounded_scaled(m, e, 5 - x);
    if (scaled.truncated >= 1000000) {  // the exponent guess was one too low
      ++x;
      continue;
    }
    if (scaled.truncated < 100000) {  // one too high, from a power of ten just below the true one
      --x;
      continue;
    }
    digits = scaled.rounded;
    if (digits == 1000000) {  // rounded up to the next power of ten
      digits = 100000;
      ++x;
    }
    return x;
  }
}

}  // namespace

char* write_g6_fast(char* first, double value) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const double magnitude = std::bit_cast<double>(bits & ~(std::uint64_t{1} << 63));
  if (!(magnitude >= 0x1p-40 && magnitude < 0x1p100)) return nullptr;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int e = biased - 1075;
  // floor(log2 |value|) * log10(2), rounded down: X or one below it.
  const int binary_exponent = biased - 1023;
  int x = (binary_exponent * 78913) >> 18;  // arithmetic shift: floor for negatives too
  // One comparison settles most guesses that are one too low (the powers
  // of ten here are doubles near 10^(x+1); a guess still off is set right
  // by the exact quotient below).
  if (x + 1 >= -12 && x + 1 <= 30 && magnitude >= NEAR_POWERS_OF_TEN[x + 1 + 12]) ++x;
  std::uint64_t digits = 0;
  // The exponent guess is 5 or less for every magnitude below 10^6; from
  // 2^-40 on it is -13 or more.
  if (x <= 5 && digits_by_product(magnitude, x, digits)) {
    if (digits == 1000000) {  // rounded up to the next power of ten
      digits = 100000;
      ++x;
    }
  } else {
    x = exact_digits(m, e, x, digits);
  }
  // digits now holds six digits, 100000..999999, of value 10^x to 10^(x+1).
  int kept = 6;  // significant digits after dropping trailing zeros
  for (std::uint64_t rest = digits; rest % 10 == 0; rest /= 10) --kept;
  // The six digits as the bytes of one word, the first in the lowest byte,
  // built in a register and stored whole: bytes stored one or two at a
  // time and read back as eight would stall the processor. Shifting the
  // word right drops leading digits; only the digits counted by `kept` are
  // ever kept.
  const std::uint64_t low_four = digits % 10000;
  const std::uint64_t six = digit_pair(digits / 10000) | digit_pair(low_four / 100) << 16 |
                            digit_pair(low_four % 100) << 32;

  // Every store below writes eight bytes and counts only its own; none
  // reaches past first + G6_FAST_TEXT.
  char* out = first;
  // The sign without a branch: negative and positive values come mixed.
  *out = '-';
  out += bits >> 63;
  if (x < -4 || x >= 6) {
    *out++ = static_cast<char>(six & 0xFF);
    if (kept > 1) {
      *out = '.';
      store_word(out + 1, six >> 8);
      out += kept;
    }
    out[0] = 'E';
    out[1] = x < 0 ? '-' : '+';
    const int exponent = x < 0 ? -x : x;
    out += 2;
    if (exponent >= 100) *out++ = static_cast<char>('0' + exponent / 100);
    put_pair(out, static_cast<std::uint64_t>(exponent % 100));
    out += 2;
  } else if (x >= 0) {
    store_word(out, six);
    out += x + 1;
    if (kept > x + 1) {
      *out = '.';
      store_word(out + 1, six >> (8 * (x + 1)));
      out += kept - x;
    }
  } else {
    std::memcpy(out, "0.000000", 8);
    out += 1 - x;  // "0." and -x - 1 zeros
    store_word(out, six);
    out += kept;
  }
  return out;
}

}  // namespace dorvenk
