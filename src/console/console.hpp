// The console front end: the driver of one run and its dialogue.
#pragma once

#include <climits>
#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "text/encoding.hpp"
#include "text/scan.hpp"
#include "text/template.hpp"

namespace dorvenk {

// Most bytes of one answer (a word or a number). No answer the dialogue
// takes comes near it; a word that goes on past it is taken for input that
// never ends (a device such as /dev/zero as standard input), and the run
// ends instead of reading it for ever.
inline constexpr std::size_t MAX_ANSWER_BYTES = std::size_t{1} << 20;

// Most bytes of a typed base name: with "-dN.txt" and the terminator, its
// result file's name still fits the longest path the system takes.
inline constexpr std::size_t MAX_BASE_NAME_BYTES = PATH_MAX - sizeof "-dN.txt";

// What the console holds for a whole run, taken before the banner so that
// the dialogue does not grow it: the output composed between two reads
// (the longest message shows a name of MAX_BASE_NAME_BYTES, each byte at
// most four when escaped) and the storage of the words read.
inline constexpr std::size_t CONSOLE_PENDING_BYTES = 8 * PATH_MAX;

struct ConsoleOptions {
  // Encoding of the console's Japanese texts.
  Encoding encoding = Encoding::shift_jis;
  // Terminal device for the key wait and the notes; empty for none.
  std::string tty_path;
  // Say on the terminal, before the banner, that the dialogue goes to the
  // redirected standard output.
  bool note_redirected_output = false;
};

// The options for the process's own console (console/terminal.hpp): the
// encoding from standard output, the locale and DORVENK_ENCODING, with a
// warning on standard error when that variable names no encoding; the
// terminal "/dev/tty"; the note when answers are typed at a terminal while
// standard output goes elsewhere.
ConsoleOptions process_console_options();

// Carries one run from the banner to the exit status (0 or 1), answering
// from `in` and reporting on `out`.
int run_console(std::istream& in, std::ostream& out, const ConsoleOptions& options);

// What the dialogue talks through. Output collects in `pending` and goes to
// `out` before every read, so each prompt shows before its answer is awaited.
struct Console {
  Scanner scanner;
  std::ostream& out;
  Encoding encoding;
  std::string pending;
  // The last byte handed to `out` was not a line end (a prompt waits for
  // its answer on the same line).
  bool mid_line = false;
  // The word being read, reused for every answer (at most
  // MAX_BASE_NAME_BYTES of it kept).
  std::string word{};
  // Terminal device for notes to the person (console/terminal.hpp
  // tell_person); none or empty: standard error. Not owned.
  const std::string* tty_path = nullptr;
};

// A console reading `in` and writing `out`, its answers limited to
// MAX_ANSWER_BYTES. Allocates nothing.
Console make_console(std::istream& in, std::ostream& out, Encoding encoding);
// Takes the console's storage for the whole run (CONSOLE_PENDING_BYTES of
// output, a word of MAX_BASE_NAME_BYTES). Throws std::bad_alloc when the
// storage cannot be had.
void take_console_storage(Console& console);

// Appends one of the tool's texts (text/messages.hpp) with its values, the
// text in the console's encoding.
template <typename... Args>
void say(Console& console, TemplateFor<std::type_identity_t<Args>...> text, const Args&... values) {
  fill(console.pending, console.encoding, text, values...);
}
// The same for a text of the tool's own that must start a line: a line end
// first when a prompt left the line open (standard input ended at it).
template <typename... Args>
void say_on_own_line(Console& console, TemplateFor<std::type_identity_t<Args>...> text, const Args&... values) {
  const bool open_line = console.pending.empty() ? console.mid_line : console.pending.back() != '\n';
  if (open_line) console.pending.push_back('\n');
  fill(console.pending, console.encoding, text, values...);
}
// Hands the collected output to the stream and flushes it.
void flush_console(Console& console);

// From now on, an allocation that finds no memory ends the process with
// status 1 instead of throwing std::bad_alloc (or aborting): the files the
// run made are taken away as at a signal, the terminal is restored, and the
// message that memory ran out (text::out_of_memory) goes to the running
// console, or to `out` before run_console has one.
void end_run_when_memory_runs_out(std::ostream& out);

// Hands over what the console composed and says on a line of its own that
// memory ran out (text::out_of_memory); returns the exit status 1.
// Allocates nothing.
int end_out_of_memory(Console& console);

}  // namespace dorvenk
