// Words from outside the tool in its texts: every text shown to a person
// takes them only through an {name:outside} placeholder, which shows them
// by the one escape rule; walked over every text of text/messages.hpp,
// each filled through the real fill with a word that would retitle the
// terminal and clear its screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "text/messages.hpp"
#include "text/printable.hpp"
#include "text/template.hpp"

namespace dorvenk {
namespace {

// Operating system command 0 (set the window title) and erase display,
// with a backslash and a byte that is no character of either encoding.
constexpr std::string_view HOSTILE = "\x1b]0;owned\a\x1b[2J\\\xff";

// Placeholder names that stand for a word from outside: a file name, a
// typed word or a word of a data file, the value of an environment variable.
constexpr std::string_view OUTSIDE_NAMES[] = {"file", "word", "value", "result", "data"};

// Plain placeholders of the tool's own values: numbers it counts or
// computes, and texts it makes itself (the system's reason for an error,
// the name of its environment variable).
// The command line adds its option names and version, the sums of a
// refused filter, the summary's numbers and source word, and the JSON
// line's braces and names already escaped for a JSON string.
constexpr std::string_view OWN_TEXT_NAMES[] = {"reason",   "variable", "option",    "other_option", "version",    "sum",
                                               "squares",  "mean",     "sd",        "noise_sd",   "noise_from",
                                               "threshold", "open",    "close",     "json_file",  "json_result"};
constexpr std::string_view OWN_NUMBER_NAMES[] = {"n",     "max",    "line", "k",      "j",    "limit",
                                                 "bytes", "seconds", "i",   "zeroed", "L",    "N",
                                                 "hour",  "minute",  "second", "count", "done", "failed", "rate", "whole"};

// Texts written only into the run log, whose bytes scripts read: a name
// there stays as it was typed.
const Template* const LOG_ONLY_TEXTS[] = {&text::log_input_file, &text::log_output_file};

constexpr bool listed(const auto& item, const auto& items) {
  return std::find(std::begin(items), std::end(items), item) != std::end(items);
}

// The value a walk puts in placeholder I of text T.
template <std::size_t T, std::size_t I>
auto value_for() {
  constexpr const Template& t = *text::ALL_TEXTS[T];
  constexpr Conversion conversion = t.conversion(I);
  if constexpr (conversion == Conversion::outside) {
    return Outside{HOSTILE};
  } else if constexpr (conversion == Conversion::plain && listed(t.placeholder_name(I), OWN_TEXT_NAMES)) {
    return std::string_view("No such file or directory");
  } else if constexpr (conversion == Conversion::plain || conversion == Conversion::int_width2) {
    return 7;
  } else {
    return 0.5;
  }
}

template <std::size_t T, std::size_t... I>
std::string fill_text(Encoding encoding, std::index_sequence<I...>) {
  std::string out;
  fill(out, encoding, *text::ALL_TEXTS[T], value_for<T, I>()...);
  return out;
}

struct Filled {
  const Template* text;
  std::string utf8;
  std::string shift_jis;
};

template <std::size_t... T>
std::vector<Filled> fill_every_text(std::index_sequence<T...>) {
  return {Filled{text::ALL_TEXTS[T],
                 fill_text<T>(Encoding::utf8, std::make_index_sequence<text::ALL_TEXTS[T]->count()>()),
                 fill_text<T>(Encoding::shift_jis, std::make_index_sequence<text::ALL_TEXTS[T]->count()>())}...};
}

std::size_t count_byte(std::string_view bytes, char byte) {
  return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), byte));
}

TEST(OutsideWords, EveryTextShownToAPersonEscapesThem) {
  constexpr std::size_t texts = std::size(text::ALL_TEXTS);
  std::size_t outside_placeholders = 0;
  for (const Filled& filled : fill_every_text(std::make_index_sequence<texts>())) {
    const Template& t = *filled.text;
    const bool log_only = listed(&t, LOG_ONLY_TEXTS);
    std::size_t outside_here = 0;
    for (std::size_t i = 0; i < t.count(); ++i) {
      const std::string_view name = t.placeholder_name(i);
      const Conversion conversion = t.conversion(i);
      if (log_only) {
        EXPECT_TRUE(conversion == Conversion::plain || !listed(name, OUTSIDE_NAMES)) << t.name();
        continue;
      }
      if (listed(name, OUTSIDE_NAMES)) {
        EXPECT_EQ(conversion, Conversion::outside) << t.name() << " {" << name << "} shows a word from outside";
      }
      if (conversion == Conversion::plain) {
        EXPECT_TRUE(listed(name, OWN_TEXT_NAMES) || listed(name, OWN_NUMBER_NAMES))
            << t.name() << " {" << name << "}: a plain placeholder of an unknown kind; a word from outside "
            << "takes {" << name << ":outside}, a value of the tool's own belongs in this test's lists";
      }
      if (conversion == Conversion::outside) ++outside_here;
    }
    outside_placeholders += outside_here;
    if (log_only) continue;
    // What the filled text holds of the hostile word: no byte that acts on
    // a terminal beyond the text's own bells and line ends, and the word
    // escaped once for each placeholder.
    for (const auto& [encoding, bytes] : {std::pair{Encoding::utf8, &filled.utf8},
                                          std::pair{Encoding::shift_jis, &filled.shift_jis}}) {
      std::string shown;
      append_printable(shown, HOSTILE, encoding);
      EXPECT_EQ(count_byte(*bytes, '\x1b'), 0u) << t.name();
      EXPECT_EQ(count_byte(*bytes, '\a'), count_byte(t.source(), '\a')) << t.name();
      EXPECT_EQ(bytes->find('\xff'), std::string::npos) << t.name();
      std::size_t found = 0;
      for (std::size_t at = bytes->find(shown); at != std::string::npos; at = bytes->find(shown, at + 1)) ++found;
      EXPECT_EQ(found, outside_here) << t.name();
    }
  }
  // missing_file, same_file (two), name_too_long, data_error, number_refused,
  // file_error, the three log warnings, data_changed, done, encoding_ignored.
  EXPECT_GE(outside_placeholders, 13u);
}

TEST(OutsideWords, ShownByTheEscapeRuleAndCutWithTheMark) {
  std::string out;
  fill(out, Encoding::utf8, text::missing_file, Outside{"\x1b]0;x\a.txt"});
  EXPECT_EQ(out, "\aファイル[ \\x1B]0;x\\x07.txt ]は存在しません。\n");
  out.clear();
  fill(out, Encoding::shift_jis, text::name_too_long, Outside{"abc\x1b", true}, std::size_t{70000});
  EXPECT_EQ(out, "\aname too long! [abc\\x1B...: 70000 bytes]\n");
  out.clear();
  // A name of the console's own encoding stays as it is: an ordinary run
  // shows its names byte for byte as before.
  fill(out, Encoding::utf8, text::done, Outside{"データ/wave-dN.txt"});
  EXPECT_EQ(out, "\a[完了]\nOutputfile > [ データ/wave-dN.txt ]\n");
  out.clear();
  fill(out, Encoding::shift_jis, text::file_error, Outside{"\x83\x66\x81\x5B\x83\x5E-dN.txt"},
       std::string_view("File name too long"));
  EXPECT_EQ(out, "\afile error! [\x83\x66\x81\x5B\x83\x5E-dN.txt: File name too long]\n");
}

}  // namespace
}  // namespace dorvenk
