// dorvenk with arguments: no dialogue and no key wait; the options settle
// every answer, the files are worked in one process over several threads,
// a summary line per file goes to standard output and the messages, in
// English, to standard error.
#pragma once

namespace dorvenk {

// The whole command line run; returns the exit status (CLI_EXIT_*). Throws
// nothing.
int run_cli(int argc, const char* const* argv);

}  // namespace dorvenk
