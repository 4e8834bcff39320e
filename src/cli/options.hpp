// The command line of dorvenk with arguments: every answer of the dialogue
// as an option, and the files to work.
#pragma once

#include <string>
#include <vector>

#include "batch/file_work.hpp"

namespace dorvenk {

// Exit statuses of the command line.
inline constexpr int CLI_EXIT_OK = 0;
inline constexpr int CLI_EXIT_FAILED = 1;  // a file failed, or the output did
inline constexpr int CLI_EXIT_USAGE = 2;   // nothing was done

// The order used when neither --order nor --filter is given: the filter
// dorvenk-noise uses by default.
inline constexpr int CLI_DEFAULT_ORDER = 4;

struct CliOptions {
  Method method;  // its filter is filled in by load_filter
  LogTarget log;
  std::vector<std::string> files;
  std::string filter_file;  // --filter; empty for --order
  bool no_filter_check = false;
  std::string output;      // -o; empty when not given
  std::string output_dir;  // --output-dir; empty when not given
  int jobs = 0;            // 0: the processors available
  bool quiet = false;
  bool json = false;
};

enum class CliAction { run, help, version, usage_error };

struct ParsedCommandLine {
  CliAction action = CliAction::run;
  std::string problem;  // for usage_error: the whole message line, printable
  CliOptions options;
};

// Reads the options (argv[1..argc-1]); checks each value's form. Nothing is
// opened here.
ParsedCommandLine parse_command_line(int argc, const char* const* argv);

// The 2N taps of the built-in table for --order, or of the --filter file,
// checked as a scaling filter unless --no-filter-check. False with the
// message (a whole line) in `message` when the filter cannot be had.
bool load_filter(CliOptions& options, std::string& message);

// The result name the dialogue gives FILE: NAME-dN.txt for NAME.txt, else
// FILE-dN.txt; in `output_dir` when that is not empty.
std::string result_name_for(const std::string& file, const std::string& output_dir);

}  // namespace dorvenk
