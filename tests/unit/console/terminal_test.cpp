// The console on the user's terminal: which encoding its texts get, from
// the locale's variables and the override. What the terminal itself is told
// is driven through a pseudo-terminal in tests/tool/terminal_test.cpp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/terminal.hpp"
#include "test_support.hpp"

namespace dorvenk {
namespace {

namespace test_support = dorvenk::test_support;

TEST(ConsoleEncoding, TerminalLocaleAndOverride) {
  constexpr auto utf8 = Encoding::utf8;
  constexpr auto sjis = Encoding::shift_jis;
  const struct {
    bool terminal;
    std::string_view override_value, codeset;
    Encoding expected;
  } cases[] = {
      // On a terminal: the locale's codeset.
      {true, "", "UTF-8", utf8},
      {true, "", "ANSI_X3.4-1968", utf8},  // C and POSIX
      {true, "", "", utf8},
      {true, "", "EUC-JP", utf8},
      {true, "", "SHIFT_JIS", sjis},
      {true, "", "Shift-JIS", sjis},
      {true, "", "SJIS", sjis},
      {true, "", "cp932", sjis},
      {true, "", "WINDOWS-31J", sjis},
      {true, "", "PCK", sjis},
      // Off a terminal: Shift-JIS whatever the locale.
      {false, "", "UTF-8", sjis},
      {false, "", "", sjis},
      // The override decides in both places, in its every spelling.
      {false, "utf-8", "", utf8},
      {false, "UTF8", "", utf8},
      {false, "Utf_8", "", utf8},
      {true, "shift-jis", "UTF-8", sjis},
      {true, "SHIFT_JIS", "UTF-8", sjis},
      {true, "sjis", "UTF-8", sjis},
      {true, "CP932", "UTF-8", sjis},
      {true, "utf-8", "SJIS", utf8},
      // A value that names no encoding is ignored.
      {true, "latin-1", "UTF-8", utf8},
      {true, "utf-16", "SJIS", sjis},
      {false, "windows-31j", "", sjis},
      {false, "utf", "", sjis},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_console_encoding(c.terminal, c.override_value, c.codeset), c.expected)
        << c.terminal << " [" << c.override_value << "] [" << c.codeset << "]";
  }
  EXPECT_FALSE(encoding_named("").has_value());
  EXPECT_FALSE(encoding_named("latin-1").has_value());
  EXPECT_EQ(encoding_named("sHiFt-JiS"), sjis);
}

// Sets the locale variables for one test and puts the old values back.
class LocaleVariables : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : NAMES) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value == nullptr ? std::nullopt : std::optional<std::string>(value));
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }
  static constexpr const char* NAMES[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(LocaleVariables, CodesetOfTheLocaleTheEnvironmentNames) {
  const struct {
    const char *lc_all, *lc_ctype, *lang, *codeset;
  } cases[] = {
      {nullptr, nullptr, nullptr, "ANSI_X3.4-1968"},  // nothing set: the C locale
      {nullptr, nullptr, "C", "ANSI_X3.4-1968"},
      {nullptr, nullptr, "POSIX", "ANSI_X3.4-1968"},
      {nullptr, nullptr, "C.UTF-8", "UTF-8"},
      {"C", nullptr, "C.UTF-8", "ANSI_X3.4-1968"},  // LC_ALL first
      {"", "C.UTF-8", "C", "UTF-8"},               // an empty one does not count
      // A locale that is not installed: the codeset its name gives.
      {nullptr, nullptr, "xx_XX.SJIS", "SJIS"},
      {nullptr, "xx_XX.Shift_JIS@dorvenk", "C", "Shift_JIS"},
      {nullptr, nullptr, "xx_XX", ""},
  };
  for (const auto& c : cases) {
    for (const char* name : NAMES) unsetenv(name);
    if (c.lc_all) setenv("LC_ALL", c.lc_all, 1);
    if (c.lc_ctype) setenv("LC_CTYPE", c.lc_ctype, 1);
    if (c.lang) setenv("LANG", c.lang, 1);
    EXPECT_EQ(environment_codeset(), c.codeset) << (c.lc_all ? c.lc_all : "-") << " "
                                                << (c.lc_ctype ? c.lc_ctype : "-") << " " << (c.lang ? c.lang : "-");
  }
}

}  // namespace
}  // namespace dorvenk
