// The dialogue's warnings to the person, in process: typed coefficients
// that make no wavelet filter, and a whole-number answer whose fraction is
// left for the next prompt. Without a terminal they go to standard error,
// never into standard output, whose bytes stay those of the dialogue
// (tests/tool/dialogue_warnings_test.cpp: at a terminal).
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>

#include "console/dialogue.hpp"
#include "test_support.hpp"

namespace dorvenk {
namespace {

constexpr const char* FILTER_D1_SUM_2 =
    "\afilter warning! [sum 2.000000000000, squares 2.000000000000] no wavelet filter\n";

struct WarningCase {
  const char* name;
  const char* answers;  // from N= to the level
  const char* warnings; // standard error, byte for byte
};

// Four samples: levels 1 and 2 are accepted.
const WarningCase WARNING_CASES[] = {
    {"haar_to_17_digits", "1 0.70710678118654757 0.70710678118654757 yes 1 2", ""},
    {"d4_to_17_digits",
     "2 0.48296291314453416 0.83651630373780794 0.22414386804201339 -0.12940952255126037 no no 2", ""},
    {"haar_to_12_decimals", "1 0.707106781187 0.707106781187 no yes 1", ""},
    {"haar_unnormalised", "1 1 1 yes 1 2", FILTER_D1_SUM_2},
    {"d4_one_sign_lost",
     "2 0.48296291314453416 0.83651630373780794 0.22414386804201339 0.12940952255126037 no no 2",
     "\afilter warning! [sum 1.673032607476, squares 1.000000000000] no wavelet filter\n"},
    // Off by more than the tolerance in the tenth decimal.
    {"haar_off_in_tenth_decimal", "1 0.7071067812 0.7071067800 yes 1 2",
     "\afilter warning! [sum 1.414213561200, squares 0.999999998341] no wavelet filter\n"},
    // 1.5 at N=: N = 1, and .5 answers p[ 0]=.
    {"order_with_fraction", "1.5 0.5 yes 1 2",
     "\aanswer warning! [1] whole number taken; the fraction answers the next prompt\n"
     "\afilter warning! [sum 1.000000000000, squares 0.500000000000] no wavelet filter\n"},
    {"level_with_fraction", "1 0.70710678118654757 0.70710678118654757 yes 1 2.25",
     "\aanswer warning! [2] whole number taken; the fraction answers the next prompt\n"},
    // A refused whole number with a fraction leaves nothing for another
    // answer: 0 is refused, then .5 is refused as no integer.
    {"refused_order_with_fraction", "0.5 1 0.70710678118654757 0.70710678118654757 yes 1 2", ""},
    // An exponent is no fraction: 1e0 at N= leaves e0, refused at p[ 0]=.
    {"order_with_exponent", "1e0 0.70710678118654757 0.70710678118654757 yes 1 2", ""},
};

class DialogueWarnings : public test_support::InTempDir, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(DialogueWarnings, GoToStandardErrorWithoutTerminalAndNeverToStandardOutput) {
  const WarningCase& c = GetParam();
  std::istringstream in(c.answers);
  std::ostringstream out;
  Console console{make_scanner(in.rdbuf()), out, Encoding::utf8, {}};
  std::array<double, 4> samples{1, 2, 3, 4};
  double sd = 1.118;
  ::testing::internal::CaptureStderr();
  Parameters params = ask_parameters(console, samples, 4, 2.5, sd, "wave.txt", "wave-dN.txt");
  flush_console(console);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(params.status, AnswerStatus::ok);
  EXPECT_EQ(err, c.warnings);
  EXPECT_EQ(out.str().find("warning!"), std::string::npos) << out.str();
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogueWarnings, ::testing::ValuesIn(WARNING_CASES),
                         [](const ::testing::TestParamInfo<WarningCase>& case_info) { return case_info.param.name; });

}  // namespace
}  // namespace dorvenk
