/*
 * Holds the helpers that the companion commands share. Each error message is built whole as a
 * bell, the command name and the text, then written with one fputs; the order parser reads an
 * argument into 1..MAX_N, or 0 for refusal.
 */
#include "companion/command_line.hpp"

#include "limits/limits.hpp"
#include "text/printable.hpp"

namespace dorvenk {

std::string printable(std::string_view text) {
  std::string shown;
  append_printable(shown, text, Encoding::utf8);
  return shown;
}

void write_usage_error(std::FILE* err, std::string_view command, std::string_view problem, const char* argument,
                       std::string_view usage) {
  std::string message = "\a";
  message.append(command).append(": ").append(problem);
  if (argument != nullptr) message.append(" \"").append(printable(argument)).append("\"");
  message.append("\n").append(usage);
  std::fputs(message.c_str(), err);
}

void write_failure(std::FILE* err, std::string_view command, std::string_view what) {
  std::string message = "\a";
  message.append(command).append(": ").append(what).append("\n");
  std::fputs(message.c_str(), err);
}

bool finish_output(std::FILE* out, std::FILE* err, std::string_view command, bool written) {
  // The flush comes first so that errors in still-buffered bytes are seen; a false `written` is
  // reported even when the flush succeeds.
  if (std::fflush(out) != 0 || !written || std::ferror(out)) {
    write_failure(err, command, "cannot write to standard output");
    return false;
  }
  return true;
}

int parse_order(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  int value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return 0;
    // Leading zeros leave value at 0, so "0042" reads as 42, while "0" alone ends at 0 and is
    // refused.
    value = value * 10 + (*c - '0');
    // The bound is checked after every digit, so value never grows past about ten times MAX_N
    // before the loop returns.
    if (value > MAX_N) return 0;  // also stops any overflow
  }
  return value;
}

}  // namespace dorvenk
