// Numbers read straight from the block a stream buffer holds against the
// same input served a byte or a few bytes at a time, where no number lies
// whole in one block and every byte goes through the byte-by-byte reading:
// the same statuses, the same bits, the same line numbers, the same text
// left for the caller after a refusal, with and without an item limit, over
// seeded mixes of numbers, words that are no numbers, partial numbers
// ("1e+x", "-.", "+"), signs, exponents, long and out-of-range numbers and
// every kind of white space.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <sstream>
#include <streambuf>
#include <string>

#include "seeded_random.hpp"
#include "text/scan.hpp"

namespace dorvenk {
namespace {

using test_support::Random;

// A text served in blocks of at most `block` bytes, as a pipe or a slow
// device may hand it over.
class BlockInput : public std::streambuf {
 public:
  BlockInput(std::string text, std::size_t block) : text_(std::move(text)), block_(block) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (served_ == text_.size()) return traits_type::eof();
    const std::size_t count = std::min(block_, text_.size() - served_);
    char* first = text_.data() + served_;
    setg(first, first, first + count);
    served_ += count;
    return traits_type::to_int_type(*first);
  }

 private:
  std::string text_;
  std::size_t block_;
  std::size_t served_ = 0;
};

// Reads `source` as the data reader does (numbers to the end, a refused
// item skipped as a word) and logs every status, value bits, line and
// skipped text.
std::string reading_log(std::streambuf& source, std::size_t item_limit) {
  Scanner scanner = make_scanner(&source);
  scanner.item_limit = item_limit;
  std::string log;
  for (int items = 0; items < 10000; ++items) {
    double value = -1.0;
    const ScanStatus status = scan_double(scanner, value);
    log += std::to_string(static_cast<int>(status)) + "@" + std::to_string(scanner.line);
    if (status == ScanStatus::end) return log;
    if (status == ScanStatus::ok) {
      log += "=" + std::to_string(std::bit_cast<std::uint64_t>(value)) + ";";
      continue;
    }
    std::string skipped;
    const ScanStatus skip = skip_word(scanner, skipped, 64);
    log += "[" + skipped + "]" + std::to_string(static_cast<int>(skip)) + ";";
  }
  return log + "...";
}

std::string random_digits(Random& rng, std::size_t count) {
  std::string digits;
  for (std::size_t i = 0; i < count; ++i) digits += static_cast<char>('0' + rng.next_u64() % 10);
  return digits;
}

std::string random_item(Random& rng) {
  static const char* const odd_items[] = {
      "abc", "-", "+", ".", "-.", "+.", "1e", "1e+", "1e+x", "2E-", "3e5e", ".e1", "1.5e-3", "+.5",
      "-0", "0x1p3", "inf", "nan", "1..2", "--1", "1-2", "12e5", "1E400", "-1e-400", "4.9e-324", "5.",
      "1.7976931348623157e308", "9007199254740993", "0.00000000000000000000001", "7x", "1,5", "\xc3\xa9"};
  switch (rng.next_u64() % 4) {
    case 0:
      return odd_items[rng.next_u64() % std::size(odd_items)];
    case 1:
      // A long number, past 2^53 or with more than 22 decimals.
      return random_digits(rng, 1 + rng.next_u64() % 30) + "." + random_digits(rng, rng.next_u64() % 30);
    default: {
      // A number as data files hold them.
      std::string item = rng.next_u64() % 3 == 0 ? "-" : "";
      item += random_digits(rng, 1 + rng.next_u64() % 4) + "." + random_digits(rng, 1 + rng.next_u64() % 12);
      if (rng.next_u64() % 8 == 0) item += "e" + std::to_string(static_cast<int>(rng.next_u64() % 60) - 30);
      return item;
    }
  }
}

std::string random_text(Random& rng) {
  static const char* const spaces[] = {" ", "\n", "\t", "\r\n", "\v", "\f", "  \n\n ", "\n \t"};
  std::string text = rng.next_u64() % 2 == 0 ? "" : "\n ";
  const int items = 1 + static_cast<int>(rng.next_u64() % 40);
  for (int i = 0; i < items; ++i) {
    text += random_item(rng);
    if (i + 1 < items || rng.next_u64() % 2 == 0) text += spaces[rng.next_u64() % std::size(spaces)];
  }
  return text;
}

void expect_same_reading(const std::string& text, std::size_t item_limit) {
  std::stringbuf whole(text);
  const std::string want_log = [&] {
    BlockInput bytes(text, 1);
    return reading_log(bytes, item_limit);
  }();
  ASSERT_EQ(reading_log(whole, item_limit), want_log) << text;
  for (const std::size_t block : {std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{13}, std::size_t{4096}}) {
    BlockInput blocks(text, block);
    ASSERT_EQ(reading_log(blocks, item_limit), want_log) << "blocks of " << block << ": " << text;
  }
}

TEST(ScanBlock, SeededTextsReadAsByteByByte) {
  Random rng{61};
  for (int i = 0; i < 3000; ++i) {
    const std::string text = random_text(rng);
    expect_same_reading(text, 0);
    expect_same_reading(text, 12);
  }
}

// Numbers of lengths around the item limit, lying whole in the block: up
// to the limit they are read, past it refused as the byte-by-byte reading
// refuses them, with the "+" sign (which the kept text leaves out) and
// exponents.
TEST(ScanBlock, ItemLimitAsByteByByte) {
  constexpr std::size_t LIMIT = 8;
  for (const char* text :
       {"1234567 ", "12345678 ", "123456789 ", "-1234567 ", "-12345678 ", "+12345678 ", "+123456789 ",
        "1234.567 ", "1234.5678 ", "1.2345e12 ", "1.23456e12 ", "1.2345e+1 ", "123456e+x ", "1234567e ",
        "12345678e+ ", "-.123456 ", "-.1234567 ", "1 12345678901 2 ", "\n\n123456789\n5\n"}) {
    expect_same_reading(text, LIMIT);
  }
}

// The edges of one block: a number cut by the end of the block, white
// space up to the end, a last number without a byte after it.
TEST(ScanBlock, EdgesOfTheBlockAsByteByByte) {
  for (const char* text : {"1.5", "1.5\n", " \n 2.25", "3e", "3e+", "3e+4", "-", "7\n\n", "1 2 3", "0.1 0.2\n0.3",
                           "\n\n\n", "", "x", "1x", "1.5 y\n2",
                           // Runs of digits of eight and around it, and the bytes next to
                           // the digits ('/' and ':') right after them.
                           "12345678 ", "1234567/ ", "1234567: ", "12345678:9 ", "/2345678 ", "1234567.8 ",
                           "0.12345678 ", "12345678.12345678 ", "90071992999999999.5 ", "9007199254740991 ",
                           "9007199254740993 ", "123456781234567812345678 ", "0000000000000000000000001.5 ",
                           "0.00000000000000000000000012345678 ", "-00000000.00000000e-00000008 "}) {
    expect_same_reading(text, 0);
  }
}

}  // namespace
}  // namespace dorvenk
