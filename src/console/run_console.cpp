#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <new>

#include "console/console.hpp"
#include "console/dialogue.hpp"
#include "console/key_wait.hpp"
#include "console/terminal.hpp"
#include "data/samples.hpp"
#include "report/result_file.hpp"
#include "report/run_log.hpp"
#include "text/format.hpp"
#include "text/messages.hpp"
#include "process/run_files.hpp"
#include "files/text_file.hpp"
#include "wavelet/shrink.hpp"

namespace dorvenk {
namespace {

// The run's end after a failure: message already said, then the key wait.
int end_with_key_wait(Console& console, const ConsoleOptions& options, int status) {
  flush_console(console);
  wait_for_key(options.tty_path);
  return status;
}

// The run's end when the input stops it: at its end, or at a word that
// never ends.
int end_on_input_stop(Console& console, AnswerStatus status) {
  if (status == AnswerStatus::input_endless) {
    say_on_own_line(console, text::input_endless, MAX_ANSWER_BYTES);
  } else {
    say_on_own_line(console, text::input_ended);
  }
  flush_console(console);
  return 1;
}

bool input_stopped(AnswerStatus status) {
  return status == AnswerStatus::input_ended || status == AnswerStatus::input_endless;
}

// Where the notes on a wait for the directory lock go: the terminal when
// there is one, else standard error; never standard output, whose bytes
// are the transcript.
struct LockNoteTarget {
  const std::string* tty_path;
};

void write_note(const LockNoteTarget& target, const std::string& note) {
  int fd = -1;
  if (!target.tty_path->empty()) fd = ::open(target.tty_path->c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  const int to = fd >= 0 ? fd : STDERR_FILENO;
  // A note that cannot be shown is no reason to stop waiting.
  static_cast<void>(write_all(to, note.data(), note.size()));
  if (fd >= 0) ::close(fd);
}

void say_lock_wait(void* context, int seconds_waited) {
  const auto& target = *static_cast<const LockNoteTarget*>(context);
  std::string note;
  if (seconds_waited == 0) {
    fill(note, Encoding::utf8, text::lock_waiting);
  } else {
    fill(note, Encoding::utf8, text::lock_still_waiting, seconds_waited);
  }
  write_note(target, note);
}

void say_log_lock_wait(void* context, int limit_seconds) {
  const auto& target = *static_cast<const LockNoteTarget*>(context);
  std::string note;
  fill(note, Encoding::utf8, text::log_lock_waiting, Outside{RUN_LOG_NAME}, limit_seconds);
  write_note(target, note);
}

// Where the end for want of memory says so: the console of the run under
// way, or before there is one the stream it is to write to.
Console* running_console = nullptr;
std::ostream* memory_message_out = nullptr;

// The console of the run under way for as long as the object lives.
struct RunningConsole {
  explicit RunningConsole(Console& console) { running_console = &console; }
  ~RunningConsole() { running_console = nullptr; }
  RunningConsole(const RunningConsole&) = delete;
  RunningConsole& operator=(const RunningConsole&) = delete;
};

// Called by operator new when it finds no memory. Throwing std::bad_alloc
// would need memory for the exception itself, which at the lowest limits
// is not there either (the run then aborts); so the run ends here, as at a
// signal: what it made is taken away, the terminal restored, the message
// said after what the console had composed, status 1. Nothing below
// allocates.
[[noreturn]] void memory_ran_out() {
  std::set_new_handler(nullptr);
  remove_remembered_files();
  restore_remembered_terminal();
  if (running_console != nullptr) {
    end_out_of_memory(*running_console);
  } else if (memory_message_out != nullptr) {
    const std::string_view message = text::out_of_memory.source();
    memory_message_out->write(message.data(), static_cast<std::streamsize>(message.size()));
    memory_message_out->flush();
  }
  std::_Exit(1);
}

// The stack the run needs at its deepest (the noise estimator's tables,
// about 190 KiB in all), with room to spare.
constexpr std::size_t RUN_STACK_BYTES = std::size_t{256} << 10;

[[gnu::noinline]] void touch_stack() {
  unsigned char area[RUN_STACK_BYTES];
  for (std::size_t at = 0; at < RUN_STACK_BYTES; at += 1024) area[at] = 0;
  // The stores must stay: to the compiler the area is read here.
  asm volatile("" : : "r"(area) : "memory");
}

// Grows the stack by RUN_STACK_BYTES now, before the dialogue: a stack that
// cannot grow later ends the process with SIGSEGV, no message possible. The
// stack keeps its size for the rest of the process. False when the address
// space cannot take that much more.
bool take_stack() {
  void* room = ::mmap(nullptr, RUN_STACK_BYTES, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) return false;
  ::munmap(room, RUN_STACK_BYTES);
  touch_stack();
  return true;
}

// The run from the banner to its exit status, in the storage taken for it.
int run_stages(Console& console, const ConsoleOptions& options, DataFileChoice& choice, std::span<double> series);

}  // namespace

Console make_console(std::istream& in, std::ostream& out, Encoding encoding) {
  Console console{make_scanner(in.rdbuf()), out, encoding, {}, false};
  console.scanner.item_limit = MAX_ANSWER_BYTES;
  return console;
}

void take_console_storage(Console& console) {
  console.pending.reserve(CONSOLE_PENDING_BYTES);
  console.word.reserve(MAX_BASE_NAME_BYTES);
  console.scanner.number_text.reserve(PATH_MAX);
}

void end_run_when_memory_runs_out(std::ostream& out) {
  memory_message_out = &out;
  std::set_new_handler(memory_ran_out);
}

int end_out_of_memory(Console& console) {
  static_assert(text::out_of_memory.ascii() && text::out_of_memory.count() == 0,
                "written as it stands: the same bytes in every encoding");
  const std::string_view message = text::out_of_memory.source();
  const bool open_line = console.pending.empty() ? console.mid_line : console.pending.back() != '\n';
  console.out.write(console.pending.data(), static_cast<std::streamsize>(console.pending.size()));
  console.pending.clear();
  if (open_line) console.out.put('\n');
  console.out.write(message.data(), static_cast<std::streamsize>(message.size()));
  console.out.flush();
  console.mid_line = false;
  return 1;
}

void flush_console(Console& console) {
  if (!console.pending.empty()) console.mid_line = console.pending.back() != '\n';
  console.out.write(console.pending.data(), static_cast<std::streamsize>(console.pending.size()));
  console.out.flush();
  console.pending.clear();
}

int run_console(std::istream& in, std::ostream& out, const ConsoleOptions& options) {
  // The stack, the console's storage, the names and the series for the
  // whole run are taken before the banner, so the dialogue does not grow
  // them. Memory
  // that runs out all the same (in a stage's own buffers, or for a number
  // of a data file that goes on for ever) ends the run through
  // end_run_when_memory_runs_out, with this console's output handed over.
  Console console = make_console(in, out, options.encoding);
  console.tty_path = &options.tty_path;
  RunningConsole running(console);
  if (!take_stack()) return end_out_of_memory(console);
  if (options.note_redirected_output) {
    std::string note;
    fill(note, options.encoding, text::output_redirected_note);
    tell_terminal(options.tty_path, note);
  }
  take_console_storage(console);
  DataFileChoice choice;
  choice.data_file_name.reserve(PATH_MAX);
  choice.result_file_name.reserve(PATH_MAX);
  auto samples = std::make_unique<double[]>(MAX_DATA);
  return run_stages(console, options, choice, std::span<double>(samples.get(), MAX_DATA));
}

namespace {

int run_stages(Console& console, const ConsoleOptions& options, DataFileChoice& choice, std::span<double> series) {
  say(console, text::banner);

  ask_data_file(console, choice);
  if (choice.status == AnswerStatus::end_request) {
    flush_console(console);
    return 0;
  }
  if (input_stopped(choice.status)) return end_on_input_stop(console, choice.status);

  ReadResult read = read_samples(&choice.data, series);
  choice.data.close();
  // A failed read ends the input early: the series would be cut short.
  if (choice.data.error() != 0) {
    say(console, text::file_error, Outside{choice.data_file_name}, reason(choice.data.error()));
    return end_with_key_wait(console, options, 1);
  }
  if (read.status == ReadStatus::over) {
    say(console, text::data_over, MAX_DATA);
    return end_with_key_wait(console, options, 1);
  }
  if (read.status == ReadStatus::bad_token) {
    say(console, text::data_error, read.error_line, Outside{read.error_text});
    return end_with_key_wait(console, options, 1);
  }
  const int n = read.n;
  // The second reading, for the result file, is checked against this.
  const SeriesDigest first_reading = digest_series(series, n);
  Summary summary = summarize_samples(series, n);
  say(console, text::count_line, n);
  say(console, text::mean_sd_line, summary.mean, summary.sd);
  if (n == 0) {
    // No level can be accepted for an empty series.
    say(console, text::data_empty);
    return end_with_key_wait(console, options, 1);
  }

  double sd = summary.sd;
  LockNoteTarget note_target{&options.tty_path};
  Parameters params = ask_parameters(console, series, n, summary.mean, sd, choice.data_file_name,
                                     choice.result_file_name, RunLogWaitNote{&note_target, say_log_lock_wait});
  if (input_stopped(params.status)) return end_on_input_stop(console, params.status);

  flush_console(console);
  FileFailure failure = wavelet_shrink(series, n, params.p, 2 * params.order, params.levels, params.threshold,
                                       console.out, LockWaitNotes{&note_target, say_lock_wait});
  ResultOutcome result;
  console.mid_line = false;  // the engine writes whole lines past the console
  if (!failure.failed()) {
    result = write_result_file(choice.data_file_name, choice.result_file_name, series, n, params.levels,
                               params.order, first_reading);
    failure = result.failure;
  }
  if (failure.failed()) {
    say(console, text::file_error, Outside{failure.file}, reason(failure.error));
    return end_with_key_wait(console, options, 1);
  }
  if (result.data_changed) {
    say(console, text::data_changed, Outside{choice.data_file_name});
    return end_with_key_wait(console, options, 1);
  }
  say(console, text::done, Outside{choice.result_file_name});
  return end_with_key_wait(console, options, 0);
}

}  // namespace
}  // namespace dorvenk
