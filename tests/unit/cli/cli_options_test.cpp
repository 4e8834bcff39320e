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

// Every usage error is one line in the tool's own words, with the hint to
// --help; words from the command line are shown escaped. Nothing of the
// option parser's own wording reaches the user.
TEST(CliOptions, UsageErrorsAreTheToolsOwnLines) {
  struct Case {
    std::vector<const char*> args;
    const char* line;  // without the hint
  };
  const Case cases[] = {
      // An option without its value, at the end or in a group of letters.
      {{"--sigma"}, "--sigma needs a value"},
      {{"a.txt", "-N"}, "--order needs a value"},
      {{"a.txt", "-qL"}, "--levels needs a value"},
      {{"a.txt", "--output-dir"}, "--output-dir needs a value"},
      // A value option given twice, by either of its names.
      {{"-N", "4", "-N", "5", "a.txt"}, "--order given more than once"},
      {{"-L", "2", "--levels=3", "a.txt"}, "--levels given more than once"},
      {{"--log", "a", "--log", "a", "a.txt"}, "--log given more than once"},
      // A flag given a value, also an empty one.
      {{"a.txt", "--json=3"}, "--json takes no value"},
      {{"a.txt", "--json=true"}, "--json takes no value"},
      {{"--help=x"}, "--help takes no value"},
      {{"--version="}, "--version takes no value"},
      {{"-q=1", "a.txt"}, "--quiet takes no value"},
      // Unknown options, also those the parser would take for a FILE; a
      // FILE beginning with "-" comes after "--".
      {{"--bogus", "a.txt"}, "unknown option --bogus"},
      {{"--bogus=x", "a.txt"}, "unknown option --bogus"},
      {{"--Order", "4", "a.txt"}, "unknown option --Order"},
      {{"-Z", "a.txt"}, "unknown option -Z"},
      {{"-qZ", "a.txt"}, "unknown option -Z"},
      {{"-3", "a.txt"}, "unknown option -3"},
      {{"-q3", "a.txt"}, "unknown option -3"},
      {{"---x", "a.txt"}, "unknown option ---x"},
      {{"-q-x", "a.txt"}, "unknown option -q-x"},
      {{"--=x", "a.txt"}, "unknown option --=x"},
      {{"--bo\x1bgus", "a.txt"}, "unknown option --bo\\x1Bgus"},
      {{"-\x01", "a.txt"}, "unknown option -\\x01"},
      // The first problem on the line is the one named.
      {{"-N", "4", "--bogus", "-N", "5"}, "unknown option --bogus"},
      {{"--help", "--bogus"}, "unknown option --bogus"},
      // An empty value, typed apart or after "=": "--output= a.txt b.txt"
      // must not name a.txt the result.
      {{"--order=", "a.txt"}, "--order: an empty value"},
      {{"-N", "", "a.txt"}, "--order: an empty value"},
      {{"--sigma=", "a.txt", "b.txt"}, "--sigma: an empty value"},
      {{"-L", "", "a.txt"}, "--levels: an empty value"},
      {{"--shifts=", "a.txt"}, "--shifts: an empty value"},
      {{"--rule", "", "a.txt"}, "--rule: an empty value"},
      {{"-j", "", "a.txt"}, "--jobs: an empty value"},
      {{"--output=", "a.txt", "b.txt"}, "--output: an empty name"},
      {{"--log=", "a.txt"}, "--log: an empty name"},
      // Values of the wrong form, with control bytes escaped.
      {{"-N", "4\a", "a.txt"}, "--order: not a whole number from 1 to 100: 4\\x07"},
      {{"-N=4", "a.txt"}, "--order: not a whole number from 1 to 100: =4"},
      {{"--sigma", "1\n2", "a.txt"}, "--sigma: neither a number nor mad, ar or robust: 1\\x0A2"},
      // Options that exclude each other, in either order on the line.
      {{"-N", "4", "--filter", "c.txt", "a.txt"}, "--order excludes --filter"},
      {{"--filter", "c.txt", "-N", "4", "a.txt"}, "--order excludes --filter"},
      {{"--threshold-from-data", "--sigma", "1", "a.txt"}, "--sigma excludes --threshold-from-data"},
      {{"-o", "r.txt", "--output-dir", "d", "a.txt"}, "--output excludes --output-dir"},
      {{"--no-log", "--log", "x", "a.txt"}, "--log excludes --no-log"},
      // No FILE, or none after "--".
      {{"-q"}, "no data FILE given"},
      {{"--"}, "no data FILE given"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const char* arg : c.args) shown += std::string(arg) + " ";
    const ParsedCommandLine parsed = parse(c.args);
    EXPECT_EQ(parsed.action, CliAction::usage_error) << shown;
    EXPECT_EQ(parsed.problem, "dorvenk: " + std::string(c.line) + " (dorvenk --help lists the options)\n") << shown;
  }
}

// What looks like an option is a value or a FILE where it stands: the word
// after a value option is its value whatever it looks like, a flag may be
// repeated, and every word after "--" is a FILE.
TEST(CliOptions, WordsThatLookLikeOptionsWhereTheyAreValues) {
  ParsedCommandLine parsed = parse({"-o", "-", "--sigma", "-1", "--log", "--bogus", "a.txt"});
  ASSERT_EQ(parsed.action, CliAction::run) << parsed.problem;
  EXPECT_EQ(parsed.options.output, "-");
  EXPECT_EQ(parsed.options.method.sigma, -1.0);
  EXPECT_EQ(parsed.options.log.name, "--bogus");

  parsed = parse({"-qqN4", "--quiet", "--", "-x", "--json=3", "--"});
  ASSERT_EQ(parsed.action, CliAction::run) << parsed.problem;
  EXPECT_EQ(parsed.options.method.order, 4);
  EXPECT_TRUE(parsed.options.quiet);
  EXPECT_FALSE(parsed.options.json);
  EXPECT_EQ(parsed.options.files, (std::vector<std::string>{"-x", "--json=3", "--"}));

  parsed = parse({"--order=8", "--levels=max", "-j2", "a.txt"});
  ASSERT_EQ(parsed.action, CliAction::run) << parsed.problem;
  EXPECT_EQ(parsed.options.method.order, 8);
  EXPECT_EQ(parsed.options.jobs, 2);
}

// The tool's own reading of the words and the parser's agree on every line
// of up to three words from a set that holds each form a word can take: a
// line the tool lets through is never one the parser refuses in its own
// words (the fallback line), and every refusal has the one form.
TEST(CliOptions, EveryLineOfTheseWordsIsReadAlike) {
  const char* const words[] = {"-N",  "--order", "--order=", "--order=4", "4",  "-q",   "--json", "--json=1",
                               "-qN", "-N4",     "--",       "-",         "-x", "--bogus", "a.txt", ""};
  const std::string unreadable = "dorvenk: the options cannot be read (dorvenk --help lists the options)\n";
  const std::string hint = " (dorvenk --help lists the options)\n";
  std::size_t lines = 0;
  std::vector<const char*> line;
  const auto check = [&] {
    ++lines;
    const ParsedCommandLine parsed = parse(line);
    if (parsed.action != CliAction::usage_error) return;
    std::string shown;
    for (const char* word : line) shown += std::string("[") + word + "]";
    EXPECT_NE(parsed.problem, unreadable) << shown;
    EXPECT_TRUE(parsed.problem.starts_with("dorvenk: ") && parsed.problem.ends_with(hint)) << shown;
  };
  for (const char* first : words) {
    line = {first};
    check();
    for (const char* second : words) {
      line = {first, second};
      check();
      for (const char* third : words) {
        line = {first, second, third};
        check();
      }
    }
  }
  EXPECT_EQ(lines, 16u + 16u * 16u + 16u * 16u * 16u);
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
