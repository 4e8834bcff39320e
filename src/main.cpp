#include <unistd.h>

#include <exception>
#include <iostream>
#include <ostream>

#include "console/console.hpp"
#include "cli/cli.hpp"
#include "console/standard_output.hpp"
#include "process/run_files.hpp"
#include "files/whole_file.hpp"
#include "text/messages.hpp"

namespace {

// Before main, the libraries' static objects (the option parser's
// validators among them) take memory from the heap; when it cannot be had,
// the exception cannot be made either and the runtime calls terminate.
// Until main begins, terminate ends the run as memory that runs out ends it
// later: the dialogue's message on standard output, the command line's on
// standard error, status 1, never an abort. Nothing was made yet to remove.
bool startup_command_line = false;
std::terminate_handler startup_previous = nullptr;

[[noreturn]] void startup_memory_ran_out() {
  const std::string_view message =
      startup_command_line ? dorvenk::text::cli_no_memory.source() : dorvenk::text::out_of_memory.source();
  const int fd = startup_command_line ? STDERR_FILENO : STDOUT_FILENO;
  [[maybe_unused]] const ssize_t written = ::write(fd, message.data(), message.size());
  _exit(1);
}

// Runs before every static object of default priority (glibc passes the
// arguments to the functions of .init_array).
__attribute__((constructor(101))) void guard_startup(int argc, char**, char**) {
  startup_command_line = argc > 1;
  startup_previous = std::set_terminate(startup_memory_ran_out);
}

}  // namespace

int main(int argc, char** argv) {
  // The static objects are made: terminate is the runtime's again.
  std::set_terminate(startup_previous);
  // First of all: from here on a signal takes away what the run made.
  dorvenk::install_ending_handlers();
  // Read while the process has one thread: reading the mask sets it for a
  // moment.
  dorvenk::creation_mask();
  // Any argument: the command line; none: the dialogue, as it always was.
  if (argc > 1) return dorvenk::run_cli(argc, argv);
  dorvenk::DescriptorOutput output(STDOUT_FILENO);
  std::ostream out(&output);
  // Memory that runs out ends the run with a message, never an abort.
  dorvenk::end_run_when_memory_runs_out(out);
  const int status = dorvenk::run_console(std::cin, out, dorvenk::process_console_options());
  return dorvenk::finish_standard_output(output, status);
}
