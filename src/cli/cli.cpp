#include "cli/cli.hpp"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "batch/batch.hpp"
#include "cli/options.hpp"
#include "cli/summary.hpp"
#include "text/messages.hpp"
#include "text/printable.hpp"
#include "files/text_file.hpp"
#include "version.hpp"

namespace dorvenk {
namespace {

using Clock = std::chrono::steady_clock;

// A batch shorter than this shows no progress line.
constexpr auto PROGRESS_AFTER = std::chrono::seconds(1);
// The progress line is written again at most this often.
constexpr auto PROGRESS_EVERY = std::chrono::milliseconds(200);

void to_standard_error(const std::string& text) {
  // A message that cannot be shown is no reason to stop the batch.
  static_cast<void>(write_all(STDERR_FILENO, text.data(), text.size()));
}

// The files' outcomes as they come, in the order of the files: the summary
// line, the messages, the progress line.
struct Reporter {
  const CliOptions* options;
  bool summary = true;   // summary lines on standard output
  bool progress = false; // progress line on standard error (a terminal)
  Clock::time_point start = Clock::now();
  Clock::time_point last_progress{};
  bool progress_shown = false;
  int worked = 0;         // files whose work ended, for the progress line
  int worked_failed = 0;  // of them, those that failed
  int failed = 0;         // files reported failed
  int output_error = 0;  // errno of the first failed write to standard output
  std::string line;
};

void erase_progress(Reporter& reporter) {
  if (!reporter.progress_shown) return;
  std::string erase;
  fill(erase, Encoding::utf8, text::cli_progress_erase);
  to_standard_error(erase);
  reporter.progress_shown = false;
}

void show_progress(Reporter& reporter) {
  const Clock::time_point now = Clock::now();
  if (now - reporter.start < PROGRESS_AFTER || now - reporter.last_progress < PROGRESS_EVERY) return;
  reporter.last_progress = now;
  const double seconds = std::chrono::duration<double>(now - reporter.start).count();
  const auto rate = static_cast<long long>(static_cast<double>(reporter.worked) / seconds + 0.5);
  std::string text;
  fill(text, Encoding::utf8, text::cli_progress, reporter.worked - reporter.worked_failed, reporter.worked_failed,
       rate);
  to_standard_error(text);
  reporter.progress_shown = true;
}

void say_log_warning(const Reporter& reporter, const FileJob& job, const LogWarning& warning) {
  const Outside log{reporter.options->log.name};
  const Outside file{job.input};
  std::string text;
  switch (warning.kind) {
    case LogWarning::Kind::none:
      return;
    case LogWarning::Kind::no_record:
      fill(text, Encoding::utf8, text::cli_log_no_record, log, reason(warning.error), file);
      break;
    case LogWarning::Kind::record_cut:
      fill(text, Encoding::utf8, text::cli_log_record_cut, log, reason(warning.error), warning.bytes, file);
      break;
    case LogWarning::Kind::may_be_incomplete:
      fill(text, Encoding::utf8, text::cli_log_not_written, log, reason(warning.error), file);
      break;
  }
  to_standard_error(text);
}

void file_done(void* context, const FileJob& job, const FileOutcome& outcome) {
  auto& reporter = *static_cast<Reporter*>(context);
  // Standard output may be the same terminal: every line starts on a clean one.
  erase_progress(reporter);
  say_log_warning(reporter, job, outcome.log_warning);
  if (!outcome.ok) {
    ++reporter.failed;
    to_standard_error(outcome.message);
  } else {
    if (reporter.summary && reporter.output_error == 0) {
      reporter.line.clear();
      append_summary_line(reporter.line, job, outcome, reporter.options->json);
      reporter.output_error = write_all(STDOUT_FILENO, reporter.line.data(), reporter.line.size()).error;
    }
  }
}

void file_worked(void* context, bool ok) {
  auto& reporter = *static_cast<Reporter*>(context);
  ++reporter.worked;
  if (!ok) ++reporter.worked_failed;
  if (reporter.progress) show_progress(reporter);
}

int processors_available() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int count = 0;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) count = CPU_COUNT(&set);
  if (count < 1) count = static_cast<int>(std::thread::hardware_concurrency());
  if (count < 1) count = 1;
  return count > MAX_JOBS ? MAX_JOBS : count;
}

// The jobs of the batch: each file with its result name. A result that is
// another job's data file or another job's result is refused for that job,
// before anything is written: two jobs must never write one name, and no
// job may write a data file.
std::vector<FileJob> plan_jobs(const CliOptions& options) {
  std::vector<FileJob> jobs;
  jobs.reserve(options.files.size());
  std::unordered_map<std::string, std::size_t> results;
  std::unordered_map<std::string, std::size_t> inputs;
  for (std::size_t i = 0; i < options.files.size(); ++i) inputs.emplace(options.files[i], i);
  for (const std::string& file : options.files) {
    FileJob job;
    job.input = file;
    if (!options.output.empty()) {
      job.result = options.output;
    } else if (file == "-") {
      job.result = file;  // standard input's result goes to standard output
    } else {
      job.result = result_name_for(file, options.output_dir);
    }
    if (job.result != "-") {
      if (auto found = inputs.find(job.result); found != inputs.end()) {
        fill(job.refusal, Encoding::utf8, text::cli_result_failed, Outside{file}, Outside{job.result},
             reason(SAME_AS_DATA_FILE));
      } else if (auto [at, fresh] = results.emplace(job.result, jobs.size()); !fresh) {
        fill(job.refusal, Encoding::utf8, text::cli_same_result, Outside{file}, Outside{job.result},
             Outside{options.files[at->second]});
      }
    }
    jobs.push_back(std::move(job));
  }
  return jobs;
}

void say_no_memory() {
  std::string text;
  fill(text, Encoding::utf8, text::cli_no_memory);
  to_standard_error(text);
}

void say_failure(std::string_view problem) {
  std::string text;
  fill(text, Encoding::utf8, text::cli_failed, problem);
  to_standard_error(text);
}

int usage(const std::string& message) {
  to_standard_error(message);
  return CLI_EXIT_USAGE;
}

int write_standard_output(const std::string& text) {
  const int error = write_all(STDOUT_FILENO, text.data(), text.size()).error;
  if (error == 0) return CLI_EXIT_OK;
  std::string message;
  fill(message, Encoding::utf8, text::output_failed, reason(error));
  to_standard_error(message);
  return CLI_EXIT_FAILED;
}

int run(int argc, const char* const* argv) {
  ParsedCommandLine parsed = parse_command_line(argc, argv);
  std::string text;
  switch (parsed.action) {
    case CliAction::help:
      fill(text, Encoding::utf8, text::cli_help);
      return write_standard_output(text);
    case CliAction::version:
      fill(text, Encoding::utf8, text::cli_version, std::string_view(PROJECT_VERSION));
      return write_standard_output(text);
    case CliAction::usage_error:
      return usage(parsed.problem);
    case CliAction::run:
      break;
  }
  CliOptions& options = parsed.options;
  std::string message;
  if (!load_filter(options, message)) {
    to_standard_error(message);
    return CLI_EXIT_USAGE;
  }

  const std::vector<FileJob> jobs = plan_jobs(options);
  bool to_standard_output = false;
  for (const FileJob& job : jobs) to_standard_output = to_standard_output || job.result == "-";

  Reporter reporter;
  reporter.options = &options;
  // Standard output carries the result's bytes when a result goes there.
  reporter.summary = !options.quiet && !to_standard_output;
  reporter.progress = !options.quiet && jobs.size() > 1 && ::isatty(STDERR_FILENO) == 1;
  const int threads = options.jobs > 0 ? options.jobs : processors_available();
  bool out_of_memory = false;
  run_batch(jobs, options.method, options.log, threads, BatchReport{&reporter, file_done, file_worked}, out_of_memory);
  erase_progress(reporter);
  if (out_of_memory) {
    say_no_memory();
    return CLI_EXIT_FAILED;
  }
  int status = reporter.failed > 0 ? CLI_EXIT_FAILED : CLI_EXIT_OK;
  if (reporter.output_error != 0) {
    fill(message, Encoding::utf8, text::output_failed, reason(reporter.output_error));
    to_standard_error(message);
    status = CLI_EXIT_FAILED;
  }
  return status;
}

}  // namespace

int run_cli(int argc, const char* const* argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    say_no_memory();
    return CLI_EXIT_FAILED;
  } catch (const std::exception& error) {
    say_failure(printable_name(error.what()));
    return CLI_EXIT_FAILED;
  }
}

}  // namespace dorvenk
