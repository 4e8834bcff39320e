// The shrinkage options as the parser reads them, and what --best becomes
// for a file of n values with other options beside it: an option given
// explicitly takes the place of its part of --best.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/file_work.hpp"
#include "cli/options.hpp"
#include "wavelet/methods.hpp"

namespace dorvenk {
namespace {

// Prepends "dorvenk" as the program name because parse_command_line reads argc and argv as main
// gets them, so {"a.txt"} is parsed as a count of 2.
ParsedCommandLine parse(std::vector<const char*> args) {
  args.insert(args.begin(), "dorvenk");
  return parse_command_line(static_cast<int>(args.size()), args.data());
}

TEST(CliMethods, NoMethodOptionIsThePlainShrinkage) {
  const ParsedCommandLine parsed = parse({"a.txt"});
  ASSERT_EQ(parsed.action, CliAction::run) << parsed.problem;
  EXPECT_FALSE(parsed.options.method.best);
  // With no method option, the shrinkage for 2048 values must be the plain one, and the noise
  // estimate defaults to mad.
  EXPECT_TRUE(is_plain(shrink_for(parsed.options.method, 2048)));
  EXPECT_EQ(parsed.options.method.noise, NoiseSource::mad);
}

TEST(CliMethods, EachOptionSetsItsPart) {
  const ParsedCommandLine parsed = parse({"--shifts", "16", "--keep-approximations", "--rule", "sure", "--soft",
                                          "--sigma-per-level", "--sigma", "robust", "a.txt"});
  ASSERT_EQ(parsed.action, CliAction::run) << parsed.problem;
  // shrink_for turns the parsed method options into the shrinkage for a file of the given number
  // of values, here 2048.
  const ShrinkMethod shrink = shrink_for(parsed.options.method, 2048);
  EXPECT_EQ(shrink.shifts, 16);
  EXPECT_TRUE(shrink.keep_approximations);
  EXPECT_EQ(shrink.rule, ThresholdRule::sure);
  EXPECT_TRUE(shrink.soft);
  EXPECT_TRUE(shrink.sigma_per_level);
  EXPECT_EQ(parsed.options.method.noise, NoiseSource::robust);
  // The rule can also be checked straight in method.shrink, without going through shrink_for.
  EXPECT_EQ(parse({"--rule", "bayes", "a.txt"}).options.method.shrink.rule, ThresholdRule::bayes);
}

TEST(CliMethods, BestIsBestMethodPerFileWithTheRobustSigma) {
  const ParsedCommandLine parsed = parse({"--best", "a.txt"});
  ASSERT_EQ(parsed.action, CliAction::run) << parsed.problem;
  EXPECT_EQ(parsed.options.method.noise, NoiseSource::robust);
  // The counts run from tiny to large so that --best alone matches best_method(n) in all five
  // shrink parts at each size.
  for (const int n : {5, 31, 32, 257, 32768}) {
    const ShrinkMethod got = shrink_for(parsed.options.method, n);
    const ShrinkMethod want = best_method(n);
    EXPECT_EQ(got.shifts, want.shifts) << n;
    EXPECT_EQ(got.keep_approximations, want.keep_approximations) << n;
    EXPECT_EQ(got.rule, want.rule) << n;
    EXPECT_EQ(got.soft, want.soft) << n;
    EXPECT_EQ(got.sigma_per_level, want.sigma_per_level) << n;
  }
}

TEST(CliMethods, ExplicitOptionsTakeThePlaceOfBestsParts) {
  ParsedCommandLine parsed = parse({"--best", "--shifts", "4", "--rule", "bayes", "--soft", "--sigma", "ar", "a.txt"});
  ASSERT_EQ(parsed.action, CliAction::run) << parsed.problem;
  ShrinkMethod shrink = shrink_for(parsed.options.method, 2048);
  EXPECT_EQ(shrink.shifts, 4);
  EXPECT_EQ(shrink.rule, ThresholdRule::bayes);
  EXPECT_TRUE(shrink.soft);
  // keep_approximations was not given, so it still comes from --best and is expected on at 2048
  // values.
  EXPECT_TRUE(shrink.keep_approximations);
  EXPECT_EQ(parsed.options.method.noise, NoiseSource::ar);

  // --shifts 1 turns cycle spinning off, even before --best on the line.
  parsed = parse({"--shifts", "1", "--best", "a.txt"});
  ASSERT_EQ(parsed.action, CliAction::run) << parsed.problem;
  EXPECT_EQ(shrink_for(parsed.options.method, 2048).shifts, 1);
  // A numeric sigma replaces the robust estimate of --best with a given value, and
  // --threshold-from-data replaces it with the data source.
  EXPECT_EQ(parse({"--best", "--sigma", "0.5", "a.txt"}).options.method.noise, NoiseSource::given);
  EXPECT_EQ(parse({"--best", "--threshold-from-data", "a.txt"}).options.method.noise, NoiseSource::data);
}

TEST(CliMethods, BadValuesAreUsageErrors) {
  // Shifts must be whole numbers from 1 to 32768, rule names are case-sensitive, and
  // --threshold-from-data refuses the bayes and sure rules and --sigma-per-level, even under
  // --best.
  const std::vector<std::vector<const char*>> refused = {
      {"--shifts", "0", "a.txt"},          {"--shifts", "32769", "a.txt"},
      {"--shifts", "-1", "a.txt"},         {"--shifts", "2.5", "a.txt"},
      {"--shifts", "", "a.txt"},           {"--rule", "Bayes", "a.txt"},
      {"--rule", "", "a.txt"},             {"--sigma", "robust2", "a.txt"},
      {"--rule", "bayes", "--threshold-from-data", "a.txt"},
      {"--rule", "sure", "--threshold-from-data", "a.txt"},
      {"--sigma-per-level", "--threshold-from-data", "a.txt"},
      {"--best", "--rule", "sure", "--threshold-from-data", "a.txt"},
  };
  for (const auto& args : refused) {
    const ParsedCommandLine parsed = parse(args);
    // Only the first two words are shown on failure; every refusal must still end with the --help
    // hint.
    EXPECT_EQ(parsed.action, CliAction::usage_error) << args[0] << ' ' << args[1];
    EXPECT_NE(parsed.problem.find("(dorvenk --help lists the options)\n"), std::string::npos) << parsed.problem;
  }
  // These are the accepted bounds: 32768 shifts is the largest allowed, and the universal rule
  // goes with --threshold-from-data.
  EXPECT_EQ(parse({"--shifts", "32768", "a.txt"}).action, CliAction::run);
  EXPECT_EQ(parse({"--rule", "universal", "--threshold-from-data", "a.txt"}).action, CliAction::run);
}

}  // namespace
}  // namespace dorvenk
