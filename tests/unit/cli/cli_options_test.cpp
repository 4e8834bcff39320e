// The command line's options as the parser reads them, the result names it
// plans, and the filters it takes: the form of each value is checked
// strictly, so that a slip (2.5 for an order, 16x for a level) is refused
// instead of read in part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/file_work.hpp"
#include "cli/options.hpp"
#include "coefs/daubechies_table.hpp"
#include "wavelet/filter_check.hpp"

namespace dorvenk {
namespace {

ParsedCommandLine parse(std::vector<const char*> args) {
  args.insert(args.begin(), "dorvenk");
  return parse_command_line(static_cast<int>(args.size()), args.data());
}

TEST(CliOptions, ValuesAreReadWhole) {
  ParsedCommandLine parsed = parse({"-N", "8", "-L", "max", "--sigma", "ar", "a.txt", "b.txt"});
  ASSERT_EQ(parsed.action, CliAction::run) << parsed.problem;
  EXPECT_EQ(parsed.options.method.order, 8);
  EXPECT_EQ(parsed.options.method.levels, 0);
  EXPECT_EQ(parsed.options.method.noise, NoiseSource::ar);
  EXPECT_EQ(parsed.options.files, (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_TRUE(parsed.options.log.enabled);
  EXPECT_EQ(parsed.options.log.name, "wavelet_log.txt");

  parsed = parse({"--sigma=1e-3", "--levels=4", "--log", "runs.log", "-"});
  ASSERT_EQ(parsed.action, CliAction::run) << parsed.problem;
  EXPECT_EQ(parsed.options.method.noise, NoiseSource::given);
  EXPECT_EQ(parsed.options.method.sigma, 1e-3);
  EXPECT_EQ(parsed.options.method.levels, 4);
  EXPECT_EQ(parsed.options.method.order, CLI_DEFAULT_ORDER);
  EXPECT_EQ(parsed.options.log.name, "runs.log");

  parsed = parse({"a.txt"});
  ASSERT_EQ(parsed.action, CliAction::run);
  EXPECT_EQ(parsed.options.method.noise, NoiseSource::mad);
  EXPECT_EQ(parse({"--threshold-from-data", "a.txt"}).options.method.noise, NoiseSource::data);
  EXPECT_EQ(parse({"-h"}).action, CliAction::help);
  EXPECT_EQ(parse({"--version", "a.txt"}).action, CliAction::version);
}

TEST(CliOptions, SlipsAreRefused) {
  const std::vector<std::vector<const char*>> refused = {
      {"-N", "2.5", "a.txt"},   {"-N", "0", "a.txt"},        {"-N", "101", "a.txt"},
      {"-N", "+4", "a.txt"},    {"-N", "", "a.txt"},         {"-L", "16x", "a.txt"},
      {"-L", "0", "a.txt"},     {"-L", "-1", "a.txt"},       {"-j", "0", "a.txt"},
      {"-j", "65", "a.txt"},    {"--sigma", "1e", "a.txt"},  {"--sigma", "nan", "a.txt"},
      {"--sigma", "MAD", "a.txt"}, {"--sigma", "1", "--threshold-from-data", "a.txt"},
      {"-N", "4", "--filter", "f", "a.txt"}, {"--log", "x", "--no-log", "a.txt"},
      {"-o", "r.txt", "a.txt", "b.txt"}, {"-o", "r.txt", "--output-dir", "d", "a.txt"},
      {"-", "-"},               {"-q"},                      {"--unknown", "a.txt"},
      {"--log", "", "a.txt"},   {""},
  };
  for (const auto& args : refused) {
    std::string shown;
    for (const char* arg : args) shown += std::string(arg) + " ";
    EXPECT_EQ(parse(args).action, CliAction::usage_error) << shown;
  }
}

TEST(CliOptions, ResultNamesAreTheDialogues) {
  struct Case {
    const char* file;
    const char* output_dir;
    const char* result;
  };
  const Case cases[] = {
      {"wave.txt", "", "wave-dN.txt"},
      {"data/wave.txt", "", "data/wave-dN.txt"},
      {"wave.csv", "", "wave.csv-dN.txt"},
      {".txt", "", ".txt-dN.txt"},
      {"data/wave.txt", "out", "out/wave-dN.txt"},
      {"wave.txt", "out/", "out/wave-dN.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(result_name_for(c.file, c.output_dir), c.result) << c.file;
}

// Every filter of the built-in table passes the check that typed filters
// must pass, so -N never needs --no-filter-check.
TEST(CliOptions, EveryTableFilterPassesTheCheck) {
  for (int order = 1; order <= MAX_COEFS_ORDER; ++order) {
    CliOptions options;
    options.method.order = order;
    std::string message;
    ASSERT_TRUE(load_filter(options, message)) << order << ": " << message;
    EXPECT_EQ(options.method.filter().size(), static_cast<std::size_t>(2 * order));
  }
}

}  // namespace
}  // namespace dorvenk
