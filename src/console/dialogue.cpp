#include "console/dialogue.hpp"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>

#include "estimate/ar_noise.hpp"
#include "files/link_guard.hpp"
#include "report/run_log.hpp"
#include "text/messages.hpp"
#include "console/terminal.hpp"
#include "wavelet/filter_check.hpp"
#include "wavelet/rules.hpp"

namespace dorvenk {
namespace {

// Longest bytes of a refused word kept: the word is consumed whole, but
// only this much of it is held, and shown where a message names it (cut,
// with CUT_MARK after it, when longer).
constexpr std::size_t REFUSED_WORD_BYTES = 64;

// Why `result_file_name` cannot name a file, as an errno (ENAMETOOLONG), or
// 0 when it can: its last part longer than its directory allows, or the
// whole name longer than the system takes. The directory is the data file's,
// which has just opened, so only the last part needs checking.
int result_name_error(const std::string& result_file_name) {
  if (result_file_name.size() >= PATH_MAX) return ENAMETOOLONG;
  std::size_t slash = result_file_name.rfind('/');
  // The directory's name with its terminator, in fixed storage.
  char directory[PATH_MAX] = ".";
  if (slash != std::string::npos) {
    const std::size_t length = slash == 0 ? 1 : slash;
    result_file_name.copy(directory, length);
    directory[length] = '\0';
  }
  std::size_t last_part = slash == std::string::npos ? result_file_name.size() : result_file_name.size() - slash - 1;
  errno = 0;
  long name_max = ::pathconf(directory, _PC_NAME_MAX);
  // -1 with errno unchanged: the system sets no limit.
  if (name_max >= 0 && last_part > static_cast<std::size_t>(name_max)) return ENAMETOOLONG;
  return 0;
}

// How the dialogue ends when a read stops it: at the end of the input, or
// at a word that never ends.
AnswerStatus stopped_by(ScanStatus status) {
  return status == ScanStatus::too_long ? AnswerStatus::input_endless : AnswerStatus::input_ended;
}

bool stops(ScanStatus status) { return status == ScanStatus::end || status == ScanStatus::too_long; }

// Consumes the word that is not the number a prompt asked for, keeping its
// first REFUSED_WORD_BYTES in console.word; `cut` says whether more of it
// followed.
ScanStatus take_refused_word(Console& console, bool& cut) {
  ScanStatus status = skip_word(console.scanner, console.word, REFUSED_WORD_BYTES + 1);
  cut = console.word.size() > REFUSED_WORD_BYTES;
  if (cut) console.word.resize(REFUSED_WORD_BYTES);
  return status;
}

// Shows a note to the person at the terminal (standard error without one),
// after the dialogue so far, so that it stands below the prompt it is about.
// Standard output does not get it: its bytes stay the dialogue's.
template <typename... Args>
void warn_person(Console& console, TemplateFor<std::type_identity_t<Args>...> text, const Args&... values) {
  flush_console(console);
  std::string note;
  fill(note, console.encoding, text, values...);
  static const std::string no_terminal;
  tell_person(console.tty_path != nullptr ? *console.tty_path : no_terminal, note);
}

// Asks for an integer in [1, limit] until one comes. Text that is not a
// number and integers beyond 32 bits are refused like any integer out of
// range. An accepted integer followed at once by a decimal point ("2.5")
// leaves the fraction for the next prompt, as the dialogue always has; the
// person is told.
AnswerStatus ask_integer(Console& console, TemplateFor<> prompt, int limit, TemplateFor<int> refused, int& value) {
  for (;;) {
    say(console, prompt);
    flush_console(console);
    ScanStatus status = scan_int(console.scanner, value);
    if (stops(status)) return stopped_by(status);
    if (status == ScanStatus::ok && value >= 1 && value <= limit) {
      if (peek_byte(console.scanner) == '.') warn_person(console, text::fraction_warning, value);
      return AnswerStatus::ok;
    }
    bool cut = false;
    if (status == ScanStatus::no_number) {
      if (ScanStatus skipped = take_refused_word(console, cut); stops(skipped)) return stopped_by(skipped);
    }
    say(console, refused, limit);
  }
}

// Asks for a number after the prompt that `prompt` says, again for every
// try.
template <typename Prompt>
AnswerStatus ask_number(Console& console, Prompt prompt, double& value) {
  for (;;) {
    prompt();
    flush_console(console);
    ScanStatus status = scan_double(console.scanner, value);
    if (stops(status)) return stopped_by(status);
    if (status == ScanStatus::ok) return AnswerStatus::ok;
    bool cut = false;
    if (ScanStatus skipped = take_refused_word(console, cut); stops(skipped)) return stopped_by(skipped);
    say(console, text::number_refused, Outside{console.word, cut});
  }
}

struct YesNo {
  AnswerStatus status = AnswerStatus::ok;
  bool yes = false;
};

// Prints the question once, then " >" until the answer is "yes" or "no".
YesNo ask_yes_no(Console& console, TemplateFor<> question) {
  say(console, question);
  for (;;) {
    say(console, text::answer_prompt);
    flush_console(console);
    std::size_t length = 0;
    ScanStatus status = scan_word(console.scanner, console.word, REFUSED_WORD_BYTES, length);
    if (stops(status)) return YesNo{stopped_by(status)};
    if (console.word == "yes") return YesNo{AnswerStatus::ok, true};
    if (console.word == "no") return YesNo{AnswerStatus::ok, false};
    say(console, text::yes_no_refused);
  }
}

void say_log_warning(Console& console, TemplateFor<Outside, std::string> warning, FileError error) {
  say(console, warning, Outside{RUN_LOG_NAME}, reason(error));
}

}  // namespace

void ask_data_file(Console& console, DataFileChoice& choice) {
  std::string& base_name = console.word;
  for (;;) {
    say(console, text::file_prompt);
    flush_console(console);
    // More than the longest name is read on, but not kept.
    std::size_t length = 0;
    ScanStatus status = scan_word(console.scanner, base_name, MAX_BASE_NAME_BYTES, length);
    if (stops(status)) {
      choice.status = stopped_by(status);
      return;
    }
    if (base_name == "end" || base_name == "exit") {
      choice.status = AnswerStatus::end_request;
      return;
    }
    if (length > MAX_BASE_NAME_BYTES) {
      say(console, text::name_too_long, Outside{std::string_view(base_name).substr(0, REFUSED_WORD_BYTES), true},
          length);
      continue;
    }
    choice.data_file_name.assign(base_name).append(".txt");
    // A name with a NUL byte would be cut short by the system, so that
    // "wave.txt<NUL>" opened wave.txt and then wrote the result over it; such
    // a name names no file. What is not a regular file (a directory, a FIFO
    // that would block, a device that never ends) holds no data: it is
    // refused like a missing file too.
    if (base_name.find('\0') != std::string::npos || !choice.data.open(choice.data_file_name)) {
      say(console, text::missing_file, Outside{choice.data_file_name});
      continue;
    }
    choice.result_file_name.assign(base_name).append("-dN.txt");
    // A result that cannot be made is refused now, not after the dialogue.
    if (int error = result_name_error(choice.result_file_name); error != 0) {
      choice.data.close();
      say(console, text::file_error, Outside{choice.result_file_name}, reason(error));
      continue;
    }
    // A result name that is a link to the data file would overwrite the data.
    if (same_file(choice.result_file_name, choice.data_file_name)) {
      choice.data.close();
      say(console, text::same_file, Outside{choice.result_file_name}, Outside{choice.data_file_name});
      continue;
    }
    // A result name that is a link planted by another user in a shared
    // directory would send the result into a file of the user's own.
    if (std::string target; resolve_links(choice.result_file_name, target) == PLANTED_LINK) {
      choice.data.close();
      say(console, text::file_error, Outside{choice.result_file_name}, reason(PLANTED_LINK));
      continue;
    }
    choice.status = AnswerStatus::ok;
    return;
  }
}

Parameters ask_parameters(Console& console, std::span<const double> samples, int n, double mean, double& sd,
                          const std::string& data_file_name, const std::string& result_file_name,
                          RunLogWaitNote log_note) {
  Parameters params;
  params.status = ask_integer(console, text::order_prompt, MAX_N, text::order_refused, params.order);
  if (params.status != AnswerStatus::ok) return params;
  for (int k = 0; k < 2 * params.order; ++k) {
    auto prompt = [&] { say(console, text::coefficient_prompt, k); };
    params.status = ask_number(console, prompt, params.p[static_cast<std::size_t>(k)]);
    if (params.status != AnswerStatus::ok) return params;
  }
  // The coefficients are used as typed; a filter that is no wavelet filter
  // (a typo, an answer shifted by one prompt) is pointed out, not refused.
  const std::size_t taps = 2 * static_cast<std::size_t>(params.order);
  const FilterSums sums = filter_sums(std::span<const double>(params.p).first(taps));
  if (!filter_sums_fit(sums)) warn_person(console, text::filter_warning, sums.sum, sums.sum_of_squares);

  RunLog log = run_log_begin(data_file_name, n, mean, sd, params.order);
  if (!run_log_opened(log)) say_log_warning(console, text::log_no_record, run_log_error(log));

  YesNo known = ask_yes_no(console, text::known_question);
  if (known.status != AnswerStatus::ok) {
    run_log_abandon(log);
    params.status = known.status;
    return params;
  }
  if (known.yes) {
    auto prompt = [&] { say(console, text::noise_prompt); };
    params.status = ask_number(console, prompt, sd);
    if (params.status != AnswerStatus::ok) {
      run_log_abandon(log);
      return params;
    }
    params.threshold = threshold_from_noise_sd(n, sd);
    run_log_noise_typed(log, sd, params.threshold);
  } else {
    YesNo estimate = ask_yes_no(console, text::estimate_question);
    if (estimate.status != AnswerStatus::ok) {
      run_log_abandon(log);
      params.status = estimate.status;
      return params;
    }
    if (estimate.yes) {
      sd = estimate_noise_sd(samples, n);
      say(console, text::noise_estimated_line, sd);
      params.threshold = threshold_from_noise_sd(n, sd);
      run_log_noise_estimated(log, sd, params.threshold);
    } else {
      say(console, text::hard_threshold_choice);
      params.threshold = threshold_from_data_sd(n, sd);
      run_log_hard_threshold(log, params.threshold);
    }
  }
  say(console, text::threshold_line, params.threshold);

  params.status = ask_integer(console, text::level_prompt, level_limit(n), text::level_refused, params.levels);
  if (params.status != AnswerStatus::ok) {
    run_log_abandon(log);
    return params;
  }
  bool was_open = run_log_opened(log);
  if (!run_log_end(log, params.levels, result_file_name, log_note) && was_open) {
    // Says what of the record is in the file: nothing (a part written was
    // taken back), a part of known length, or, after a failed close, maybe
    // less than all.
    switch (log.left) {
      case RecordLeft::nothing:
        say_log_warning(console, text::log_no_record, run_log_error(log));
        break;
      case RecordLeft::part:
        say(console, text::log_record_cut, Outside{RUN_LOG_NAME}, reason(run_log_error(log)),
            log.bytes_left);
        break;
      case RecordLeft::unknown:
        say_log_warning(console, text::log_not_written, run_log_error(log));
        break;
    }
  }
  params.status = AnswerStatus::ok;
  return params;
}

}  // namespace dorvenk
