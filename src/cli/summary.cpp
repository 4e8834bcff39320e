#include "cli/summary.hpp"

#include <charconv>
#include <cmath>

#include "text/messages.hpp"
#include "text/printable.hpp"

namespace dorvenk {
namespace {

std::string number(double value, bool json) {
  if (json && !std::isfinite(value)) return "null";
  char text[64];
  const auto done = std::to_chars(text, text + sizeof text, value);
  return std::string(text, done.ptr);
}

// A name as the summary shows it: printable, and inside a JSON string its
// backslashes and quotes escaped (printable text has no control byte left).
std::string name(std::string_view raw, bool json) {
  std::string shown;
  append_printable(shown, raw, Encoding::utf8);
  if (!json) return shown;
  std::string escaped;
  for (char c : shown) {
    if (c == '\\' || c == '"') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return escaped;
}

}  // namespace

void append_summary_line(std::string& out, const FileJob& job, const FileOutcome& outcome, bool json) {
  const std::string file = name(job.input, true);
  const std::string result = name(job.result, true);
  const std::string_view noise_from = noise_source_name(outcome.noise);
  // The bayes and sure rules and a sigma per level apply a threshold of
  // their own on each level, not the one universal threshold: no number is
  // shown for it ("-", in JSON null).
  const std::string threshold = outcome.one_threshold ? number(outcome.threshold, json) : json ? "null" : "-";
  if (json) {
    fill(out, Encoding::utf8, text::cli_json, std::string_view("{"), file, outcome.n, number(outcome.mean, true),
         number(outcome.sd, true), number(outcome.noise_sd, true), noise_from, threshold,
         outcome.levels, outcome.zeroed, result, std::string_view("}"));
    return;
  }
  fill(out, Encoding::utf8, text::cli_summary, Outside{job.input}, outcome.n, number(outcome.mean, false), number(outcome.sd, false),
       number(outcome.noise_sd, false), noise_from, threshold, outcome.levels, outcome.zeroed,
       Outside{job.result});
}

}  // namespace dorvenk
