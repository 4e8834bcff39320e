// The scanner's item limit: an item (word or number) that goes on past it
// is reported as too long after a bounded read, never read for ever, and an
// item of exactly the limit is read as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <streambuf>
#include <string>

#include "text/scan.hpp"

namespace dorvenk {
namespace {

// An input that never ends, like /dev/zero: one byte for ever, counting how
// much was handed out.
class EndlessInput : public std::streambuf {
 public:
  // Fills all 4096 bytes with the one byte, so every block handed out holds nothing else.
  explicit EndlessInput(char byte) { std::fill(std::begin(buffer_), std::end(buffer_), byte); }
  std::size_t served() const { return served_; }

 protected:
  // Each call hands out the whole buffer again and adds 4096 to served_, so the stream never
  // reaches its end and served() counts bytes handed out, not bytes the scanner consumed.
  int_type underflow() override {
    setg(buffer_, buffer_, buffer_ + sizeof buffer_);
    served_ += sizeof buffer_;
    return traits_type::to_int_type(buffer_[0]);
  }

 private:
  char buffer_[4096];
  std::size_t served_ = 0;
};

constexpr std::size_t LIMIT = 100000;

enum class Item { word, word_head, skipped_word, integer, number };

// Runs the one scanner call that item picks, into locals the test throws away; only the status
// matters. The word_head and skipped_word calls keep at most 16 bytes of the word.
ScanStatus scan_item(Scanner& scanner, Item item) {
  std::string text;
  std::size_t length = 0;
  int integer = 0;
  double number = 0.0;
  switch (item) {
    case Item::word:
      return scan_word(scanner, text);
    case Item::word_head:
      return scan_word(scanner, text, 16, length);
    case Item::skipped_word:
      return skip_word(scanner, text, 16);
    case Item::integer:
      return scan_int(scanner, integer);
    case Item::number:
      return scan_double(scanner, number);
  }
  // Reached only for a value outside the enumeration.
  return ScanStatus::end;
}

TEST(ScanLimit, AnItemThatNeverEndsStopsAfterABoundedRead) {
  const struct {
    Item item;
    char byte;
  } cases[] = {
      {Item::word, '\0'},  {Item::word_head, '\0'}, {Item::skipped_word, '\0'},
      {Item::word, 'x'},   {Item::integer, '7'},    {Item::number, '1'},
  };
  for (const auto& c : cases) {
    EndlessInput input(c.byte);
    Scanner scanner = make_scanner(&input);
    scanner.item_limit = LIMIT;
    EXPECT_EQ(scan_item(scanner, c.item), ScanStatus::too_long) << static_cast<int>(c.item);
    // Blocks come whole, so the scanner may take the block past the one where the limit falls:
    // 100000 lies in the 25th block (ending at 102400), below the bound 104096.
    EXPECT_LE(input.served(), LIMIT + 4096) << static_cast<int>(c.item);
    // The text kept while reading a number stays within the limit even when the item is refused.
    EXPECT_LE(scanner.number_text.size(), LIMIT);
  }
}

TEST(ScanLimit, AnItemOfExactlyTheLimitIsRead) {
  // Each item is exactly LIMIT bytes: a sign counts toward the limit, and LIMIT - 4 threes plus
  // ".5e1" make LIMIT.
  for (const std::string& item : {std::string(LIMIT, 'w'), std::string(LIMIT, '1'), "-" + std::string(LIMIT - 1, '2'),
                                  std::string(LIMIT - 4, '3') + ".5e1"}) {
    std::istringstream in(item + " next");
    Scanner scanner = make_scanner(in.rdbuf());
    scanner.item_limit = LIMIT;
    std::string word;
    double number = 0.0;
    if (item[0] == 'w') {
      EXPECT_EQ(scan_word(scanner, word), ScanStatus::ok);
      EXPECT_EQ(word.size(), LIMIT);
    } else {
      EXPECT_EQ(scan_double(scanner, number), ScanStatus::ok) << item.substr(0, 8);
    }
    // Reading "next" afterwards shows the scanner stopped just after the item and left the blank
    // and the next word.
    EXPECT_EQ(scan_word(scanner, word), ScanStatus::ok);
    EXPECT_EQ(word, "next");
  }
  // Each item is LIMIT + 1 bytes: LIMIT - 1 threes plus ".5", or LIMIT - 2 threes plus "e12".
  for (const std::string& item : {std::string(LIMIT + 1, 'w'), std::string(LIMIT + 1, '1'),
                                  std::string(LIMIT - 1, '3') + ".5", std::string(LIMIT - 2, '3') + "e12"}) {
    std::istringstream in(item + " next");
    Scanner scanner = make_scanner(in.rdbuf());
    scanner.item_limit = LIMIT;
    std::string word;
    double number = 0.0;
    ScanStatus status = item[0] == 'w' ? scan_word(scanner, word) : scan_double(scanner, number);
    EXPECT_EQ(status, ScanStatus::too_long) << item.substr(0, 8) << " of " << item.size();
  }
  // A 32-bit integer's digits are counted too, though none is kept.
  std::istringstream in(std::string(LIMIT + 1, '0'));
  Scanner scanner = make_scanner(in.rdbuf());
  scanner.item_limit = LIMIT;
  int value = 0;
  EXPECT_EQ(scan_int(scanner, value), ScanStatus::too_long);
}

TEST(ScanLimit, WordHeadKeptAndWholeLengthCounted) {
  std::istringstream in("abcdefgh ij\n" + std::string(5000, 'z') + " end");
  Scanner scanner = make_scanner(in.rdbuf());
  std::string head;
  std::size_t length = 0;
  // With room for 3 bytes, "abcdefgh" keeps "abc" yet reports its whole length, 8.
  ASSERT_EQ(scan_word(scanner, head, 3, length), ScanStatus::ok);
  EXPECT_EQ(head, "abc");
  EXPECT_EQ(length, 8u);
  ASSERT_EQ(scan_word(scanner, head, 3, length), ScanStatus::ok);
  EXPECT_EQ(head, "ij");
  EXPECT_EQ(length, 2u);
  // The 5000-byte word keeps only its first 16 bytes while length counts all 5000.
  ASSERT_EQ(scan_word(scanner, head, 16, length), ScanStatus::ok);
  EXPECT_EQ(head, std::string(16, 'z'));
  EXPECT_EQ(length, 5000u);
  ASSERT_EQ(scan_word(scanner, head, 16, length), ScanStatus::ok);
  EXPECT_EQ(head, "end");
  // Once "end" is read only the input's end remains, so the next call reports end.
  EXPECT_EQ(scan_word(scanner, head, 16, length), ScanStatus::end);
}

}  // namespace
}  // namespace dorvenk
