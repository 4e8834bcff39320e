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

std::string noise_from(NoiseSource source) {
  std::string out;
  switch (source) {
    case NoiseSource::given:
      fill(out, Encoding::utf8, text::cli_noise_given);
      break;
    case NoiseSource::ar:
      fill(out, Encoding::utf8, text::cli_noise_ar);
      break;
    case NoiseSource::mad:
      fill(out, Encoding::utf8, text::cli_noise_mad);
      break;
    case NoiseSource::data:
      fill(out, Encoding::utf8, text::cli_noise_data);
      break;
  }
  return out;
}

}  // namespace

void append_summary_line(std::string& out, const FileJob& job, const FileOutcome& outcome, bool json) {
  const std::string file = name(job.input, json);
  const std::string result = name(job.result, json);
  if (json) {
    // JSON's braces cannot stand in a template (no text of the tool holds
    // one); they are put around its fields here.
    out.push_back('{');
    fill(out, Encoding::utf8, text::cli_json_head, file, outcome.n, number(outcome.mean, true),
         number(outcome.sd, true));
    fill(out, Encoding::utf8, text::cli_json_noise, number(outcome.noise_sd, true), noise_from(outcome.noise),
         number(outcome.threshold, true));
    fill(out, Encoding::utf8, text::cli_json_tail, outcome.levels, outcome.zeroed, result);
    out.append("}\n");
    return;
  }
  fill(out, Encoding::utf8, text::cli_summary_head, file, outcome.n, number(outcome.mean, false),
       number(outcome.sd, false));
  fill(out, Encoding::utf8, text::cli_summary_tail, number(outcome.noise_sd, false), noise_from(outcome.noise),
       number(outcome.threshold, false), outcome.levels, outcome.zeroed, result);
}

}  // namespace dorvenk
