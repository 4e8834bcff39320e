#include "cli/options.hpp"

#include "batch/batch.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <streambuf>
#include <string_view>
#include <vector>

#include "coefs/daubechies_table.hpp"
#include "data/samples.hpp"
#include "files/file_source.hpp"
#include "text/messages.hpp"
#include "text/printable.hpp"
#include "text/scan.hpp"
#include "report/run_log.hpp"
#include "files/text_file.hpp"
#include "wavelet/filter_check.hpp"

namespace dorvenk {
namespace {

// An option's value as a source for the project's scanner.
class TextSource final : public std::streambuf {
 public:
  explicit TextSource(std::string& text) { setg(text.data(), text.data(), text.data() + text.size()); }
};

// A whole number from `low` to `high` written as decimal digits only (no
// sign, blank or fraction: "2.5" is refused, not read as 2); false otherwise.
bool parse_whole(const std::string& text, int low, int high, int& value) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  int parsed = 0;
  std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

// The whole text is one number as the dialogue reads a typed noise level.
bool parse_number(std::string text, double& value) {
  TextSource source(text);
  Scanner scanner = make_scanner(&source);
  if (scan_double(scanner, value) != ScanStatus::ok) return false;
  std::string rest;
  return scan_word(scanner, rest) == ScanStatus::end;
}

ParsedCommandLine usage_error(std::string problem) {
  ParsedCommandLine parsed;
  parsed.action = CliAction::usage_error;
  parsed.problem = std::move(problem);
  return parsed;
}

template <typename... Args>
ParsedCommandLine usage_error(TemplateFor<std::type_identity_t<Args>...> problem, const Args&... values) {
  std::string text;
  fill(text, Encoding::utf8, problem, values...);
  return usage_error(std::move(text));
}

std::string shortest(double value) {
  char text[64];
  const auto done = std::to_chars(text, text + sizeof text, value);
  return std::string(text, done.ptr);
}

// The option `name` ("--order", "-N") of `app`, or null for no such option.
const CLI::Option* find_option(const CLI::App& app, std::string_view name) {
  const CLI::Option* option = app.get_option_no_throw(std::string(name));
  return option != nullptr && !option->get_positional() ? option : nullptr;
}

bool takes_value(const CLI::Option& option) { return option.get_items_expected_max() > 0; }

// A value option met once more; true when it was met before.
bool seen_before(std::vector<const CLI::Option*>& seen, const CLI::Option* option) {
  if (std::find(seen.begin(), seen.end(), option) != seen.end()) return true;
  seen.push_back(option);
  return false;
}

// Reads the words of the command line the way CLI11 reads them, against
// `app`'s options, and finds what CLI11 would report in its own words or
// would take silently: an unknown option (also "-3" and "---x", which
// CLI11 takes for a FILE; a FILE beginning with "-" is given after "--"),
// an option without its value, a value option given more than once, a
// flag given a value ("--json=3"). The first of these in the order of the
// words is returned in `problem`.
//
// `words` gets the words for CLI11, last word first, as it takes them. A
// long option's empty value ("--log=") becomes a word of its own: CLI11
// would read "--log=" as "--log" and take the next word (a data file) as
// its value.
bool read_words(const CLI::App& app, int argc, const char* const* argv, std::vector<std::string>& words,
                ParsedCommandLine& problem) {
  std::vector<const CLI::Option*> seen;
  bool files_only = false;  // after "--"
  words.clear();
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (files_only || word == "-" || !word.starts_with('-')) {
      words.emplace_back(word);
      continue;
    }
    if (word == "--") {
      files_only = true;
      words.emplace_back(word);
      continue;
    }
    if (word.starts_with("--")) {
      const std::size_t equals = word.find('=');
      const std::string_view name = word.substr(0, equals);
      const CLI::Option* option = find_option(app, name);
      if (option == nullptr) {
        // "--=x" names nothing: the whole word is shown.
        problem = usage_error(text::cli_unknown_option, Outside{name.size() > 2 ? name : word});
        return false;
      }
      if (!takes_value(*option)) {
        if (equals != std::string_view::npos) {
          problem = usage_error(text::cli_takes_no_value, std::string_view(option->get_name()));
          return false;
        }
        words.emplace_back(word);
        continue;
      }
      if (seen_before(seen, option)) {
        problem = usage_error(text::cli_given_twice, std::string_view(option->get_name()));
        return false;
      }
      if (equals == std::string_view::npos) {
        if (i + 1 == argc) {
          problem = usage_error(text::cli_needs_value, std::string_view(option->get_name()));
          return false;
        }
        words.emplace_back(word);
        words.emplace_back(argv[++i]);
      } else if (equals + 1 == word.size()) {
        words.emplace_back(name);
        words.emplace_back();
      } else {
        words.emplace_back(word);
      }
      continue;
    }
    // Short options, one or more after one dash ("-q", "-qN4"): flags up to
    // the first value option, whose value is the rest of the word or else
    // the next word.
    words.emplace_back(word);
    for (std::size_t at = 1; at < word.size(); ++at) {
      const char letter[] = {'-', word[at]};
      const CLI::Option* option = find_option(app, std::string_view(letter, sizeof letter));
      if (option == nullptr) {
        // "-q=3": a value given to the flag before.
        if (word[at] == '=' && at > 1) {
          const char flag[] = {'-', word[at - 1]};
          problem = usage_error(text::cli_takes_no_value,
                                std::string_view(find_option(app, std::string_view(flag, sizeof flag))->get_name()));
        } else if (word[at] == '-' || word[at] == ' ') {
          // "-q-x", "- x": no letter of an option; the whole word is shown.
          problem = usage_error(text::cli_unknown_option, Outside{word});
        } else {
          problem = usage_error(text::cli_unknown_option, Outside{std::string_view(letter, sizeof letter)});
        }
        return false;
      }
      if (!takes_value(*option)) continue;
      if (seen_before(seen, option)) {
        problem = usage_error(text::cli_given_twice, std::string_view(option->get_name()));
        return false;
      }
      if (at + 1 == word.size()) {
        if (i + 1 == argc) {
          problem = usage_error(text::cli_needs_value, std::string_view(option->get_name()));
          return false;
        }
        words.emplace_back(argv[++i]);
      }
      break;
    }
  }
  std::reverse(words.begin(), words.end());
  return true;
}

// Two options of which only one may be given.
struct Exclusion {
  const CLI::Option* option;
  const CLI::Option* other;
};

}  // namespace

ParsedCommandLine parse_command_line(int argc, const char* const* argv) {
  ParsedCommandLine parsed;
  CliOptions& options = parsed.options;
  std::string order_text, sigma_text, levels_text, jobs_text, log_name, shifts_text, rule_text;
  bool help = false, version = false, from_data = false, no_log = false;
  ShrinkMethod& shrink = options.method.shrink;

  CLI::App app("", "dorvenk");
  // The help text is the tool's own (text::cli_help), so that every text it
  // prints is in one place.
  app.set_help_flag();
  app.allow_windows_style_options(false);
  auto* order = app.add_option("-N,--order", order_text);
  auto* filter = app.add_option("--filter", options.filter_file);
  app.add_flag("--no-filter-check", options.no_filter_check);
  auto* sigma = app.add_option("--sigma", sigma_text);
  auto* data = app.add_flag("--threshold-from-data", from_data);
  auto* levels = app.add_option("-L,--levels", levels_text);
  auto* shifts = app.add_option("--shifts", shifts_text);
  app.add_flag("--keep-approximations", shrink.keep_approximations);
  auto* rule = app.add_option("--rule", rule_text);
  app.add_flag("--soft", shrink.soft);
  auto* per_level = app.add_flag("--sigma-per-level", shrink.sigma_per_level);
  app.add_flag("--best", options.method.best);
  auto* output = app.add_option("-o,--output", options.output);
  auto* output_dir = app.add_option("--output-dir", options.output_dir);
  auto* log = app.add_option("--log", log_name);
  auto* no_log_flag = app.add_flag("--no-log", no_log);
  auto* jobs = app.add_option("-j,--jobs", jobs_text);
  app.add_flag("-q,--quiet", options.quiet);
  app.add_flag("--json", options.json);
  app.add_flag("-h,--help", help);
  app.add_flag("--version", version);
  app.add_option("FILE", options.files);
  // What CLI11 would report in its own words is found first, in the tool's.
  std::vector<std::string> words;
  if (!read_words(app, argc, argv, words, parsed)) return parsed;
  try {
    app.parse(words);
  } catch (const CLI::ParseError&) {
    // Not reached: read_words refuses every line CLI11 refuses.
    return usage_error(text::cli_unreadable);
  }
  const Exclusion exclusions[] = {{order, filter}, {sigma, data}, {output, output_dir}, {log, no_log_flag}};
  for (const Exclusion& exclusion : exclusions) {
    if (exclusion.option->count() > 0 && exclusion.other->count() > 0) {
      return usage_error(text::cli_excludes, std::string_view(exclusion.option->get_name()),
                         std::string_view(exclusion.other->get_name()));
    }
  }
  if (help) {
    parsed.action = CliAction::help;
    return parsed;
  }
  if (version) {
    parsed.action = CliAction::version;
    return parsed;
  }

  if (options.files.empty()) return usage_error(text::cli_no_file);
  options.method.order = CLI_DEFAULT_ORDER;
  if (order->count() > 0) {
    if (order_text.empty()) return usage_error(text::cli_empty_value, std::string_view("--order"));
    if (!parse_whole(order_text, 1, MAX_N, options.method.order)) {
      return usage_error(text::cli_bad_order, Outside{order_text});
    }
  }
  if (filter->count() > 0 && options.filter_file.empty()) return usage_error(text::cli_empty_name, std::string_view("--filter"));

  options.method.noise = NoiseSource::mad;
  if (from_data) {
    options.method.noise = NoiseSource::data;
  } else if (sigma->count() > 0) {
    if (sigma_text.empty()) {
      return usage_error(text::cli_empty_value, std::string_view("--sigma"));
    } else if (sigma_text == "mad") {
      options.method.noise = NoiseSource::mad;
    } else if (sigma_text == "ar") {
      options.method.noise = NoiseSource::ar;
    } else if (sigma_text == "robust") {
      options.method.noise = NoiseSource::robust;
    } else if (parse_number(sigma_text, options.method.sigma)) {
      options.method.noise = NoiseSource::given;
    } else {
      return usage_error(text::cli_bad_sigma, Outside{sigma_text});
    }
  }

  // --best takes the robust estimate unless the noise level is chosen.
  if (options.method.best && !from_data && sigma->count() == 0) options.method.noise = NoiseSource::robust;

  if (shifts->count() > 0) {
    if (shifts_text.empty()) return usage_error(text::cli_empty_value, std::string_view("--shifts"));
    if (!parse_whole(shifts_text, 1, MAX_SHIFTS, shrink.shifts)) {
      return usage_error(text::cli_bad_shifts, MAX_SHIFTS, Outside{shifts_text});
    }
    options.method.shifts_given = true;
  }
  if (rule->count() > 0) {
    if (rule_text.empty()) {
      return usage_error(text::cli_empty_value, std::string_view("--rule"));
    } else if (rule_text == "universal") {
      shrink.rule = ThresholdRule::universal;
    } else if (rule_text == "bayes") {
      shrink.rule = ThresholdRule::bayes;
    } else if (rule_text == "sure") {
      shrink.rule = ThresholdRule::sure;
    } else {
      return usage_error(text::cli_bad_rule, Outside{rule_text});
    }
    options.method.rule_given = true;
  }
  // The level rules and the levels' own sigma work from a noise level; the
  // data rule has only a threshold.
  if (from_data && shrink.rule != ThresholdRule::universal) {
    return usage_error(text::cli_needs_sigma, std::string_view(rule_text == "bayes" ? "--rule bayes" : "--rule sure"));
  }
  if (from_data && per_level->count() > 0) return usage_error(text::cli_needs_sigma, std::string_view("--sigma-per-level"));

  options.method.levels = 0;
  if (!levels_text.empty() && levels_text != "max") {
    if (!parse_whole(levels_text, 1, 999999999, options.method.levels)) {
      return usage_error(text::cli_bad_levels, Outside{levels_text});
    }
  } else if (levels_text.empty() && levels->count() > 0) {
    return usage_error(text::cli_empty_value, std::string_view("--levels"));
  }

  if (jobs->count() > 0) {
    if (jobs_text.empty()) return usage_error(text::cli_empty_value, std::string_view("--jobs"));
    if (!parse_whole(jobs_text, 1, MAX_JOBS, options.jobs)) {
      return usage_error(text::cli_bad_jobs, Outside{jobs_text});
    }
  }

  options.log.enabled = !no_log;
  options.log.name = log->count() > 0 ? log_name : std::string(RUN_LOG_NAME);
  if (log->count() > 0 && log_name.empty()) return usage_error(text::cli_empty_name, std::string_view("--log"));
  if (output->count() > 0) {
    if (options.output.empty()) return usage_error(text::cli_empty_name, std::string_view("--output"));
    if (options.files.size() != 1) return usage_error(text::cli_output_one);
  }
  if (output_dir->count() > 0 && options.output_dir.empty()) return usage_error(text::cli_empty_name, std::string_view("--output-dir"));

  int standard_inputs = 0;
  for (const std::string& file : options.files) {
    if (file.empty()) return usage_error(text::cli_empty_name, std::string_view("FILE"));
    if (file == "-") ++standard_inputs;
  }
  if (standard_inputs > 1) return usage_error(text::cli_stdin_twice);
  return parsed;
}

bool load_filter(CliOptions& options, std::string& message) {
  Method& method = options.method;
  std::span<const double> taps;
  std::unique_ptr<double[]> read_taps;
  if (options.filter_file.empty()) {
    taps = daubechies_coefficients(method.order);
  } else {
    const Outside name{options.filter_file};
    FileSource source;
    if (!source.open(options.filter_file)) {
      fill(message, Encoding::utf8, text::cli_file_failed, name, reason(source.error()));
      return false;
    }
    read_taps = std::make_unique<double[]>(MAX_DATA);
    const ReadResult read = read_samples(&source, std::span<double>(read_taps.get(), MAX_DATA));
    if (source.error() != 0) {
      fill(message, Encoding::utf8, text::cli_file_failed, name, reason(source.error()));
      return false;
    }
    if (read.status == ReadStatus::bad_token) {
      fill(message, Encoding::utf8, text::cli_data_error, name, read.error_line, Outside{read.error_text});
      return false;
    }
    if (read.status == ReadStatus::over) {
      fill(message, Encoding::utf8, text::cli_filter_too_many, name, MAX_DATA, MAX_TAPS);
      return false;
    }
    if (read.n == 0 || read.n % 2 != 0 || read.n > MAX_TAPS) {
      fill(message, Encoding::utf8, text::cli_filter_count, name, read.n, MAX_TAPS);
      return false;
    }
    taps = std::span<const double>(read_taps.get(), static_cast<std::size_t>(read.n));
    method.order = read.n / 2;
  }
  if (!options.no_filter_check) {
    const FilterSums sums = filter_sums(taps);
    if (!filter_sums_fit(sums)) {
      fill(message, Encoding::utf8, text::cli_filter_sums, Outside{options.filter_file}, shortest(sums.sum),
           shortest(sums.sum_of_squares));
      return false;
    }
  }
  std::copy(taps.begin(), taps.end(), method.p.begin());
  return true;
}

std::string result_name_for(const std::string& file, const std::string& output_dir) {
  constexpr std::string_view DATA_SUFFIX = ".txt";
  constexpr std::string_view RESULT_SUFFIX = "-dN.txt";
  std::string base = file;
  if (base.size() > DATA_SUFFIX.size() && base.ends_with(DATA_SUFFIX)) base.resize(base.size() - DATA_SUFFIX.size());
  std::string result = base + std::string(RESULT_SUFFIX);
  if (output_dir.empty()) return result;
  const std::size_t slash = result.rfind('/');
  const std::string last = slash == std::string::npos ? result : result.substr(slash + 1);
  return output_dir.back() == '/' ? output_dir + last : output_dir + "/" + last;
}

}  // namespace dorvenk
