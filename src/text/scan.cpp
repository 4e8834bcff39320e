#include "text/scan.hpp"

#include <bit>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace dorvenk {
namespace {

constexpr int END = std::char_traits<char>::eof();

int peek(Scanner& s) {
  if (s.pending_count > 0) return static_cast<unsigned char>(s.pending[s.pending_count - 1]);
  return s.source->sgetc();
}

int get(Scanner& s) {
  int c;
  if (s.pending_count > 0) {
    c = static_cast<unsigned char>(s.pending[--s.pending_count]);
  } else {
    c = s.source->sbumpc();
  }
  if (c == '\n') ++s.line;
  return c;
}

// Gives back bytes taken by a partial match; never white space.
void unget(Scanner& s, char c) { s.pending[s.pending_count++] = c; }

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Skips white space; returns false when the input ends first.
bool skip_space(Scanner& s) {
  for (;;) {
    int c = peek(s);
    if (c == END) return false;
    if (!is_space_byte(c)) return true;
    get(s);
  }
}

// True when an item of `taken` bytes may not take one more.
bool at_limit(const Scanner& s, std::size_t taken) { return s.item_limit != 0 && taken >= s.item_limit; }

// Appends a run of digits to `text`; returns how many, or -1 when the
// number would grow past the item limit.
int take_digits(Scanner& s, std::string& text) {
  int count = 0;
  while (is_digit(peek(s))) {
    if (at_limit(s, text.size())) return -1;
    text.push_back(static_cast<char>(get(s)));
    ++count;
  }
  return count;
}

// 10^0 .. 10^22, every one an exact double.
constexpr double EXACT_POWERS_OF_TEN[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The value of a number text without an exponent ("-", digits, at most one
// ".") whose digits, taken together as an integer m, stay below 2^53 and
// which has at most 22 digits after the point: then m and 10^decimals are
// exact doubles and their one quotient is the correctly rounded value of
// the text, the very double from_chars gives. False for any other text.
bool exact_short_decimal(const std::string& text, double& value) {
  constexpr std::uint64_t LIMIT = std::uint64_t{1} << 53;
  std::size_t at = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++at;
  std::uint64_t m = 0;
  int decimals = -1;  // -1 until the point
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '.') {
      decimals = 0;
      continue;
    }
    if (c < '0' || c > '9') return false;  // an exponent
    if (m >= LIMIT / 10) return false;
    m = m * 10 + static_cast<std::uint64_t>(c - '0');
    if (decimals >= 0) ++decimals;
  }
  if (m >= LIMIT || decimals > 22) return false;
  const double magnitude =
      decimals > 0 ? static_cast<double>(m) / EXACT_POWERS_OF_TEN[decimals] : static_cast<double>(m);
  value = negative ? -magnitude : magnitude;
  return true;
}

// The value of a number text in the grammar ("-" or no sign), correctly
// rounded.
void finish_number(const std::string& text, double& value) {
  if (exact_short_decimal(text, value)) return;
  const char* first = text.data();
  const char* last = first + text.size();
  auto result = std::from_chars(first, last, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone on overflow and underflow; strtod
    // gives the infinity, zero or subnormal the text rounds to.
    value = std::strtod(text.c_str(), nullptr);
  }
}

// The bytes a stream buffer holds read but not yet taken, [next, end), and
// taking some of them. std::streambuf keeps its get pointers protected; a
// member pointer named through a class derived from it reaches them on any
// stream buffer, which the language allows a derived class to name.
struct GetArea : std::streambuf {
  static const char* next(std::streambuf& buffer) { return (buffer.*&GetArea::gptr)(); }
  static const char* end(std::streambuf& buffer) { return (buffer.*&GetArea::egptr)(); }
  static void take(std::streambuf& buffer, std::ptrdiff_t count) {
    // gbump takes an int; a stream buffer may hold more.
    for (; count > INT_MAX; count -= INT_MAX) (buffer.*&GetArea::gbump)(INT_MAX);
    (buffer.*&GetArea::gbump)(static_cast<int>(count));
  }
};

bool is_space_char(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_digit_char(char c) { return c >= '0' && c <= '9'; }

// A run of decimal digits taken together as the integer m. m is kept while
// `exact`, which turns false before a digit could take m past 2^64; from
// then on m means nothing. The caller also asks m < 2^53.
struct DigitRun {
  std::uint64_t m = 0;
  bool exact = true;
  int count = 0;
};

constexpr std::uint64_t EXACT_LIMIT = std::uint64_t{1} << 53;

// True when all eight bytes of `word` are digits: each has the high
// nibble 3, and adding 6 to it leaves that nibble 3 (no byte above '9').
bool eight_digits(std::uint64_t word) {
  constexpr std::uint64_t HIGH_NIBBLES = 0xF0F0F0F0F0F0F0F0;
  constexpr std::uint64_t THREES = 0x3030303030303030;
  return (word & HIGH_NIBBLES) == THREES && ((word + 0x0606060606060606) & HIGH_NIBBLES) == THREES;
}

// The value of eight digit bytes read as a little-endian word (the first
// digit in the lowest byte): pairs, then fours, then all eight, each step
// one product that weighs the earlier digits by 10, 100 and 10000.
std::uint64_t eight_digits_value(std::uint64_t word) {
  word = ((word & 0x0F0F0F0F0F0F0F0F) * 2561) >> 8;
  word = ((word & 0x00FF00FF00FF00FF) * 6553601) >> 16;
  return ((word & 0x0000FFFF0000FFFF) * 42949672960001) >> 32;
}

// Takes the digits at [at, last) into `run`; returns the first byte after them.
const char* take_digit_run(const char* at, const char* last, DigitRun& run) {
  if constexpr (std::endian::native == std::endian::little) {
    // Eight digits at a time while eight bytes are left and all are digits.
    while (last - at >= 8) {
      std::uint64_t word;
      std::memcpy(&word, at, 8);
      if (!eight_digits(word)) break;
      // m * 10^8 reaches 2^53 from m = 90071993 on.
      if (run.m >= 90071993) run.exact = false;
      if (run.exact) run.m = run.m * 100000000 + eight_digits_value(word);
      at += 8;
      run.count += 8;
    }
  }
  for (; at < last && is_digit_char(*at); ++at) {
    if (run.m >= EXACT_LIMIT / 10) run.exact = false;
    if (run.exact) run.m = run.m * 10 + static_cast<std::uint64_t>(*at - '0');
    ++run.count;
  }
  return at;
}

enum class Direct {
  read,      // a number was read and taken, `value` set
  elsewhere  // the next item is read byte by byte (white space before it taken)
};

// scan_double for a number that lies whole, with the byte after it, among
// the bytes the stream buffer already holds: read straight from that block
// with the same grammar, the same limit and the same value, and taken at
// once. White space before it is taken in any case, its lines counted, as
// skip_space takes it. Anything else (a number that reaches the end of the
// block, one longer than the item limit, text that is no number, bytes
// given back earlier) is left to the byte-by-byte reading, which then
// finds the input exactly as it would have.
Direct scan_double_direct(Scanner& s, double& value) {
  if (s.pending_count > 0) return Direct::elsewhere;
  std::streambuf& source = *s.source;
  const char* const first = GetArea::next(source);
  const char* const last = GetArea::end(source);
  const char* at = first;
  long long lines = 0;
  while (at < last && is_space_char(*at)) {
    if (*at == '\n') ++lines;
    ++at;
  }
  s.line += lines;
  GetArea::take(source, at - first);
  if (at == last) return Direct::elsewhere;

  const char* const start = at;
  const bool negative = *at == '-';
  if (*at == '+' || *at == '-') ++at;
  DigitRun run;
  at = take_digit_run(at, last, run);
  const int digits = run.count;
  if (at < last && *at == '.') at = take_digit_run(at + 1, last, run);
  const int decimals = run.count - digits;
  const std::uint64_t m = run.m;
  const bool exact = run.exact;
  if (at == last || digits + decimals == 0) return Direct::elsewhere;
  const char* number_end = at;
  bool exponent = false;
  if (*at == 'e' || *at == 'E') {
    const char* after = at + 1;
    if (after < last && (*after == '+' || *after == '-')) ++after;
    const char* const exponent_digits = after;
    while (after < last && is_digit_char(*after)) ++after;
    if (after == last) return Direct::elsewhere;
    // "1e" or "1e+" not followed by digits: the number ends before the e.
    exponent = after != exponent_digits;
    if (exponent) number_end = after;
  }
  // The text the byte-by-byte reading keeps has the number's bytes less a
  // "+" sign; no digit of it may go past the item limit.
  if (s.item_limit != 0 && static_cast<std::size_t>(number_end - start) > s.item_limit) return Direct::elsewhere;
  if (!exponent && exact && m < EXACT_LIMIT && decimals <= 22) {
    // exact_short_decimal's one exact quotient.
    const double magnitude =
        decimals > 0 ? static_cast<double>(m) / EXACT_POWERS_OF_TEN[decimals] : static_cast<double>(m);
    value = negative ? -magnitude : magnitude;
  } else {
    s.number_text.assign(*start == '+' ? start + 1 : start, number_end);
    finish_number(s.number_text, value);
  }
  GetArea::take(source, number_end - start);
  return Direct::read;
}

}  // namespace

Scanner make_scanner(std::streambuf* source) {
  Scanner scanner;
  scanner.source = source;
  return scanner;
}

bool is_space_byte(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

ScanStatus scan_word(Scanner& s, std::string& word) {
  std::size_t length = 0;
  return scan_word(s, word, std::string::npos, length);
}

ScanStatus scan_word(Scanner& s, std::string& word, std::size_t max_kept, std::size_t& length) {
  word.clear();
  length = 0;
  if (!skip_space(s)) return ScanStatus::end;
  for (int c = peek(s); c != END && !is_space_byte(c); c = peek(s)) {
    if (at_limit(s, length)) return ScanStatus::too_long;
    get(s);
    if (length < max_kept) word.push_back(static_cast<char>(c));
    ++length;
  }
  return ScanStatus::ok;
}

ScanStatus scan_int(Scanner& s, int& value) {
  if (!skip_space(s)) return ScanStatus::end;
  bool negative = false;
  int c = peek(s);
  if (c == '+' || c == '-') {
    get(s);
    if (!is_digit(peek(s))) {
      unget(s, static_cast<char>(c));
      return ScanStatus::no_number;
    }
    negative = c == '-';
  } else if (!is_digit(c)) {
    return ScanStatus::no_number;
  }
  // Accumulate the magnitude in 64 bits, which hold INT_MAX + 1 for
  // INT_MIN; past that the digits are consumed but no longer added.
  long long magnitude = 0;
  bool too_big = false;
  std::size_t taken = c == '+' || c == '-' ? 1 : 0;  // bytes of the number so far
  while (is_digit(peek(s))) {
    if (at_limit(s, taken)) return ScanStatus::too_long;
    ++taken;
    int digit = get(s) - '0';
    if (!too_big) {
      magnitude = magnitude * 10 + digit;
      if (magnitude > static_cast<long long>(INT_MAX) + 1) too_big = true;
    }
  }
  long long signed_value = negative ? -magnitude : magnitude;
  if (too_big || signed_value > INT_MAX || signed_value < INT_MIN) return ScanStatus::range;
  value = static_cast<int>(signed_value);
  return ScanStatus::ok;
}

ScanStatus scan_double(Scanner& s, double& value) {
  if (scan_double_direct(s, value) == Direct::read) return ScanStatus::ok;
  if (!skip_space(s)) return ScanStatus::end;
  std::string& text = s.number_text;
  text.clear();
  int c = peek(s);
  if (c == '+' || c == '-') {
    get(s);
    if (c == '-') text.push_back('-');
  }
  int digits = take_digits(s, text);
  if (digits < 0) return ScanStatus::too_long;
  if (peek(s) == '.') {
    get(s);
    text.push_back('.');
    const int fraction = take_digits(s, text);
    if (fraction < 0) return ScanStatus::too_long;
    digits += fraction;
  }
  if (digits == 0) {
    // A lone sign or decimal point: give back what was taken.
    if (!text.empty() && text.back() == '.') unget(s, '.');
    if (c == '+' || c == '-') unget(s, static_cast<char>(c));
    s.number_text.clear();
    return ScanStatus::no_number;
  }
  int e = peek(s);
  if (e == 'e' || e == 'E') {
    get(s);
    std::size_t mantissa_length = text.size();
    text.push_back('e');
    int sign = peek(s);
    if (sign == '+' || sign == '-') {
      get(s);
      text.push_back(static_cast<char>(sign));
    }
    const int exponent_digits = take_digits(s, text);
    if (exponent_digits < 0) return ScanStatus::too_long;
    if (exponent_digits == 0) {
      // "1e" or "1e+" not followed by digits: the number ends before the e.
      if (sign == '+' || sign == '-') unget(s, static_cast<char>(sign));
      unget(s, static_cast<char>(e));
      text.resize(mantissa_length);
    }
  }
  finish_number(text, value);
  return ScanStatus::ok;
}

int peek_byte(Scanner& s) { return peek(s); }

ScanStatus skip_word(Scanner& s, std::string& text, std::size_t max_bytes) {
  text.clear();
  std::size_t length = 0;
  for (int c = peek(s); c != END && !is_space_byte(c); c = peek(s)) {
    if (at_limit(s, length)) return ScanStatus::too_long;
    get(s);
    if (text.size() < max_bytes) text.push_back(static_cast<char>(c));
    ++length;
  }
  return ScanStatus::ok;
}

}  // namespace dorvenk
