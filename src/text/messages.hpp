// Every text the tool shows or logs, each one whole, readable as UTF-8.
//
// Each text is a template (text/template.hpp) whose placeholders name the
// values put in when it is written. The console writes the texts as
// Shift-JIS bytes, or as UTF-8 on a terminal (console/terminal.hpp); the
// run log always as Shift-JIS, see text/encoding.hpp. The result file's
// texts are ASCII.
//
// A word from outside the tool (a typed word, a word of a data file, a file
// name, the value of an environment variable) stands in a text shown to a
// person as {name:outside}, which shows it by the one escape rule
// (text/printable.hpp). Only the run log keeps names as they are: its bytes
// are what scripts read.
//
// The list below is the only place a text is defined: it makes one
// constant per text and the array ALL_TEXTS, which the tests walk to check
// that every text has its Shift-JIS bytes.
#pragma once

#include "text/template.hpp"

// The command line's help text (dorvenk --help).
#define DORVENK_CLI_HELP \
  "Usage: dorvenk [OPTIONS] FILE...\n" \
  "       dorvenk                   (no arguments: the dialogue)\n" \
  "\n" \
  "Denoises each data FILE (numbers separated by white space, at most 32768) by\n" \
  "wavelet shrinkage with a Daubechies scaling filter and writes its result\n" \
  "file, NAME-dN.txt beside NAME.txt (FILE-dN.txt for a FILE not ending in\n" \
  ".txt): the same bytes, and the same run log record, as the dialogue gives\n" \
  "for the same answers. FILE \"-\" reads standard input and writes the result\n" \
  "to standard output, and nothing else there. A FILE whose name begins with\n" \
  "\"-\" is given after \"--\".\n" \
  "\n" \
  "Filter:\n" \
  "  -N, --order N           the Daubechies filter of order N, 1 to 100 (default 4)\n" \
  "      --filter FILE       the 2N coefficients in FILE instead (their count gives N)\n" \
  "      --no-filter-check   take a filter whose coefficients do not sum to sqrt(2)\n" \
  "                          or whose squares do not sum to 1 (within 1e-9)\n" \
  "\n" \
  "Noise level (threshold sigma * sqrt(2 ln n)):\n" \
  "      --sigma mad         estimated from the finest wavelet details, as\n" \
  "                          dorvenk-noise does (the default)\n" \
  "      --sigma ar          estimated by the autoregressive model\n" \
  "      --sigma robust      the smaller of the MAD estimate and a low quantile of\n" \
  "                          short-time periodograms (holds for oscillating\n" \
  "                          signals)\n" \
  "      --sigma VALUE       the noise standard deviation is VALUE\n" \
  "      --threshold-from-data\n" \
  "                          threshold sd * sqrt(2 ln n / n), sd the data's\n" \
  "\n" \
  "Levels:\n" \
  "  -L, --levels L|max      levels of the transform (default max: the most the\n" \
  "                          series allows)\n" \
  "\n" \
  "Shrinkage (default: one threshold, hard, on every value, as the dialogue):\n" \
  "      --shifts K          average the results of K circular shifts, 1 to 32768\n" \
  "                          and at most the file's n (cycle spinning)\n" \
  "      --keep-approximations\n" \
  "                          leave the coarsest approximations unthresholded\n" \
  "      --rule universal|bayes|sure\n" \
  "                          one threshold sigma * sqrt(2 ln n) (default), or a\n" \
  "                          threshold per level (BayesShrink, SureShrink)\n" \
  "      --soft              soft thresholding instead of hard\n" \
  "      --sigma-per-level   each level's own noise level (coloured noise)\n" \
  "      --best              --sigma robust --keep-approximations --shifts 32\n" \
  "                          (n shifts for shorter files); other options given\n" \
  "                          take the place of their part\n" \
  "\n" \
  "Results and run log:\n" \
  "  -o, --output FILE       the result's name, for one input only (\"-\": standard\n" \
  "                          output)\n" \
  "      --output-dir DIR    the results in DIR instead of beside the inputs\n" \
  "      --log FILE          append the run log records to FILE instead of\n" \
  "                          wavelet_log.txt\n" \
  "      --no-log            write no run log record\n" \
  "\n" \
  "Running:\n" \
  "  -j, --jobs K            work K files at once, 1 to 64 (default: the\n" \
  "                          processors available)\n" \
  "  -q, --quiet             no summary and no progress line\n" \
  "      --json              the summary as one JSON object per line\n" \
  "  -h, --help              show this text and exit\n" \
  "      --version           show the version and exit\n" \
  "\n" \
  "Summary: one line per file on standard output, its fields separated by tabs:\n" \
  "file, n, mean, sd, noise sd, where the noise sd came from (given, ar, mad,\n" \
  "robust, data), threshold (\"-\" where the levels had their own), levels,\n" \
  "values zeroed, result. Messages go to standard error as \"dorvenk: FILE:\n" \
  "reason\".\n" \
  "\n" \
  "Exit status: 0 when every file was done; 1 when a file failed (the others\n" \
  "are done); 2 for a usage error, with nothing done.\n"

// X(name, text) for every text of the tool.
#define DORVENK_TEXTS(X)                                                                    \
  /* Start-up banner. */                                                                    \
  X(banner,                                                                                 \
    "********* Dorvenk ver1.0 *********\n"                                                  \
    "[ Use     : Daubechies Wavelet ]\n"                                                    \
    "[ Max Data: 32768              ]\n"                                                    \
    "[ Max  N  : 100                ]\n")                                                   \
  /* File prompt. */                                                                        \
  X(file_prompt, "\nPlease Input Filename\n >")                                             \
  X(missing_file, "\aファイル[ {file:outside} ]は存在しません。\n")                         \
  X(same_file, "\asame file! [{result:outside} is {data:outside}]\n")                       \
  /* A typed name longer than any path the system takes: its head and length. */          \
  X(name_too_long, "\aname too long! [{word:outside}: {bytes} bytes]\n")                  \
  /* Data intake and summary. */                                                            \
  X(data_over, "\adata over! [Max {max}]\n")                                                \
  X(data_error, "\adata error! [line {line}: {word:outside}]\n")                            \
  X(data_empty, "\adata empty!\n")                                                          \
  /* Console summary and run log alike. */                                                  \
  X(count_line, "データ数={n}\n")                                                           \
  X(mean_sd_line, "平均={mean:.6G}, 標準偏差={sd:.6G}\n")                                   \
  /* Parameter dialogue. */                                                                 \
  X(order_prompt, "N=")                                                                     \
  X(order_refused, "\a[ 1～{max}]\n")                                                       \
  X(coefficient_prompt, "p[{k:2d}]=")                                                       \
  /* A coefficient or the noise level that is not a number: the word shown */               \
  /* (text/printable.hpp), so that the tail of a typo such as 1e or 0x10, */                \
  /* refused at the prompt after the one that took its head, can be found. */               \
  X(number_refused, "\a[number: {word:outside}]\n")                                         \
  X(known_question, "ノイズの標準偏差は判っていますか？ [yes/no]\n")                        \
  X(estimate_question, "ノイズの標準偏差の推定を行いますか？ [yes/no]\n")                   \
  X(answer_prompt, " >")                                                                    \
  X(yes_no_refused, "\a[yes or no]\n")                                                      \
  X(noise_prompt, "ノイズの標準偏差=")                                                      \
  /* Console and run log alike. */                                                          \
  X(noise_estimated_line, "ノイズの標準偏差={sd:.6G} (推定)\n")                             \
  X(hard_threshold_choice, "縮退しきい値はハードスレッショルドで選定します。\n")            \
  /* Console and run log alike. */                                                          \
  X(threshold_line, "縮退しきい値={threshold:.6G}\n")                                       \
  X(level_prompt, "最大多重変換レベル=")                                                    \
  X(level_refused, "\a[ 1～{limit} ]\n")                                                    \
  /* Said on a line of its own when the prompt before it left the line open. */             \
  X(input_ended, "\ainput ended!\n")                                                        \
  /* Also on a line of its own, each ending the run: an answer that never ends */          \
  /* (such as /dev/zero as standard input), and memory that ran out. */                    \
  X(input_endless, "\ainput too long! [a word of more than {max} bytes]\n")               \
  X(out_of_memory, "\aout of memory! [Cannot allocate memory]\n")                         \
  /* Failures of files other than the data file at the prompt. */                           \
  X(file_error, "\afile error! [{file:outside}: {reason}]\n")                               \
  X(log_no_record, "\alog warning! [{file:outside}: {reason}] no record written\n")         \
  X(log_record_cut,                                                                         \
    "\alog warning! [{file:outside}: {reason}] only the first {bytes} bytes of the record written\n") \
  X(log_not_written, "\alog warning! [{file:outside}: {reason}] record may be incomplete\n") \
  /* Notes on the terminal (never standard output) while another run in */                 \
  /* the same directory holds its lock. */                                                  \
  X(lock_waiting, "dorvenk: another run is using this directory; waiting for it to end\n")  \
  X(lock_still_waiting, "dorvenk: still waiting for the other run ({seconds} s)\n")         \
  X(log_lock_waiting,                                                                       \
    "dorvenk: another process holds the lock on {file:outside}; waiting up to {seconds} s\n") \
  /* Standard error, at the end of a run whose standard output failed. */                   \
  X(output_failed, "dorvenk: standard output: {reason}\n")                                  \
  /* Engine: the filter pair and the count of zeroed values. */                             \
  X(coefficient_line, "p{k:2d}={p:15.12f}, q{j:2d}={q:15.12f}\n")                           \
  X(ratio_line, "ratio >> {zeroed}/{n}\n")                                                  \
  /* Completion; or, after the rows are written, a data file that changed since */          \
  /* its first reading. */                                                                  \
  X(data_changed,                                                                           \
    "\adata changed! [{file:outside}] input and noise columns do not show the denoised data\n") \
  X(done, "\a[完了]\nOutputfile > [ {file:outside} ]\n")                                    \
  /* Notes for the person at the terminal, written to the terminal itself */                \
  /* or to standard error, never to standard output. The key wait's hint */                 \
  /* is erased again when the key comes. */                                                 \
  X(key_hint, "(press any key)")                                                            \
  X(output_redirected_note,                                                                 \
    "dorvenk: standard output is redirected, so the prompts go there;"                      \
    " type the answers here\n")                                                             \
  X(encoding_ignored,                                                                       \
    "\aencoding warning! [{variable}={value:outside}] ignored: not utf-8 or shift-jis\n")   \
  /* The command line (dorvenk with arguments): English, on standard */                   \
  /* error, each a line "dorvenk: FILE: reason" or "dorvenk: problem". */                   \
  X(cli_file_failed, "dorvenk: {file:outside}: {reason}\n")                                         \
  X(cli_no_memory, "dorvenk: out of memory\n")                                              \
  X(cli_failed, "dorvenk: {reason}\n")                                                    \
  /* Usage errors: one line each, with the hint to --help; nothing is done. */             \
  X(cli_unknown_option, "dorvenk: unknown option {word:outside} (dorvenk --help lists the options)\n")                 \
  X(cli_needs_value, "dorvenk: {option} needs a value (dorvenk --help lists the options)\n")                              \
  X(cli_takes_no_value, "dorvenk: {option} takes no value (dorvenk --help lists the options)\n")                          \
  X(cli_given_twice, "dorvenk: {option} given more than once (dorvenk --help lists the options)\n")                       \
  X(cli_excludes, "dorvenk: {option} excludes {other_option} (dorvenk --help lists the options)\n")                              \
  X(cli_empty_value, "dorvenk: {option}: an empty value (dorvenk --help lists the options)\n")                             \
  X(cli_unreadable, "dorvenk: the options cannot be read (dorvenk --help lists the options)\n")                            \
  X(cli_no_file, "dorvenk: no data FILE given (dorvenk --help lists the options)\n")                                     \
  X(cli_bad_order, "dorvenk: --order: not a whole number from 1 to 100: {value:outside} (dorvenk --help lists the options)\n")   \
  X(cli_bad_sigma, "dorvenk: --sigma: neither a number nor mad, ar or robust: {value:outside} (dorvenk --help lists the options)\n") \
  X(cli_bad_shifts,                                                                         \
    "dorvenk: --shifts: not a whole number from 1 to {max}: {value:outside} (dorvenk --help lists the options)\n") \
  X(cli_bad_rule,                                                                           \
    "dorvenk: --rule: neither universal, bayes nor sure: {value:outside} (dorvenk --help lists the options)\n") \
  X(cli_needs_sigma,                                                                        \
    "dorvenk: {option} needs a noise level, which --threshold-from-data does not give (dorvenk --help lists the options)\n") \
  X(cli_bad_levels,                                                                         \
    "dorvenk: --levels: neither a whole number from 1 up nor max: {value:outside} (dorvenk --help lists the options)\n")         \
  X(cli_bad_jobs, "dorvenk: --jobs: not a whole number from 1 to 64: {value:outside} (dorvenk --help lists the options)\n")      \
  X(cli_empty_name, "dorvenk: {option}: an empty name (dorvenk --help lists the options)\n")                             \
  X(cli_output_one, "dorvenk: --output names the result of one FILE only (dorvenk --help lists the options)\n")          \
  X(cli_stdin_twice, "dorvenk: - (standard input) given more than once (dorvenk --help lists the options)\n")            \
  X(cli_version, "dorvenk {version}\n")                                                     \
  /* A file that fails; the other files go on. */                                          \
  X(cli_data_over, "dorvenk: {file:outside}: more than {max} values\n")                            \
  X(cli_data_error, "dorvenk: {file:outside}: line {line} is not a number: {word:outside}\n")              \
  X(cli_data_empty, "dorvenk: {file:outside}: no number in the file\n")                            \
  X(cli_levels_refused, "dorvenk: {file:outside}: {L} levels asked, but {n} values allow at most {limit}\n") \
  X(cli_shifts_refused, "dorvenk: {file:outside}: {count} shifts asked, but the series has only {n} values\n") \
  X(cli_mad_too_few,                                                                        \
    "dorvenk: {file:outside}: only 1 value: the MAD estimate needs at least 2 (give --sigma)\n")    \
  X(cli_mad_not_finite,                                                                     \
    "dorvenk: {file:outside}: no finite MAD estimate: the values are too large for the wavelet sums\n") \
  X(cli_not_read_back,                                                                      \
    "dorvenk: {file:outside}: a transformed value is too large for the stages' twelve decimals\n")  \
  X(cli_result_failed, "dorvenk: {file:outside}: cannot write the result {result:outside}: {reason}\n")    \
  X(cli_standard_output, "dorvenk: {file:outside}: cannot write the result to standard output: {reason}\n") \
  X(cli_same_result, "dorvenk: {file:outside}: its result {result:outside} is also the result of {data:outside}\n") \
  X(cli_file_no_memory, "dorvenk: {file:outside}: out of memory\n")                                \
  X(cli_log_no_record, "dorvenk: {log:outside}: {reason}; no record of {file:outside} written\n")           \
  X(cli_log_record_cut,                                                                     \
    "dorvenk: {log:outside}: {reason}; only the first {bytes} bytes of the record of {file:outside} written\n") \
  X(cli_log_not_written, "dorvenk: {log:outside}: {reason}; the record of {file:outside} may be incomplete\n") \
  /* A --filter file that is refused (status 2). */                                       \
  X(cli_filter_count,                                                                       \
    "dorvenk: {file:outside}: {count} coefficients; a filter needs an even count from 2 to {max}\n") \
  X(cli_filter_too_many,                                                                    \
    "dorvenk: {file:outside}: more than {count} coefficients; a filter needs an even count from 2 to {max}\n") \
  X(cli_filter_sums,                                                                        \
    "dorvenk: {file:outside}: no orthonormal scaling filter: the coefficients sum to {sum}"         \
    " (not 1.4142135623731) and their squares to {squares} (not 1);"                        \
    " --no-filter-check takes it as it is\n")                                               \
  /* The progress line on a terminal: written over itself (blanks cover a */                \
  /* longer line before), erased with blanks at the end. */           \
  X(cli_progress, "\rdorvenk: {done} done, {failed} failed, {rate} files/s    ")          \
  X(cli_progress_erase, "\r                                                            \r")                                                         \
  /* The summary for scripts on standard output, one line per file. */                     \
  X(cli_summary,                                                                            \
    "{file:outside}\t{n}\t{mean}\t{sd}\t{noise_sd}\t{noise_from}\t{threshold}\t{L}\t{zeroed}\t{result:outside}\n") \
  /* The same as one JSON object per line; its braces come in as values, */                \
  /* since no text of the tool holds a literal brace, and its names escaped */             \
  /* for a JSON string after the one escape rule. */                                       \
  X(cli_json,                                                                               \
    "{open}\"file\":\"{json_file}\",\"n\":{n},\"mean\":{mean},\"sd\":{sd},\"noise_sd\":{noise_sd},"  \
    "\"noise_from\":\"{noise_from}\",\"threshold\":{threshold},\"levels\":{L},"            \
    "\"zeroed\":{zeroed},\"result\":\"{json_result}\"{close}\n")                                 \
  X(cli_help, DORVENK_CLI_HELP)                                                             \
  /* Typed coefficients whose sums are not those of a wavelet filter */                     \
  /* (wavelet/filter_check.hpp); the run goes on with them as typed. */                     \
  /* (A wavelet filter sums to sqrt(2), its squares to 1.) */                                \
  X(filter_warning, "\afilter warning! [sum {sum:.12f}, squares {squares:.12f}] no wavelet filter\n") \
  /* A whole number taken from an answer such as 2.5: the rest (.5) answers */              \
  /* the next prompt. */                                                                    \
  X(fraction_warning, "\aanswer warning! [{whole}] whole number taken; the fraction answers the next prompt\n") \
  /* Result file. */                                                                        \
  X(result_header, " input L{L}_N{N}_denoise noise\n")                                      \
  X(result_row, "{i} {input:.6G} {denoised:.6G} {noise:.6G}\n")                             \
  /* Run log record (with count_line, mean_sd_line, noise_estimated_line */                 \
  /* and threshold_line above). */                                                          \
  X(log_time, "{hour}:{minute}:{second}\n")                                                 \
  X(log_input_file, "Inputfile [ {file} ]\n")                                               \
  X(log_order, "次数N={N}\n")                                                               \
  X(log_noise_typed, "ノイズの標準偏差={sd:.6G}\n")                                         \
  X(log_hard_threshold, "縮退しきい値={threshold:.6G} [Hard-th.]\n")                        \
  X(log_level, "多重解像度レベル={L}\n")                                                    \
  X(log_output_file, "Outputfile[ {file} ]\n\n")

namespace dorvenk::text {

#define DORVENK_DEFINE_TEXT(name, source) inline constexpr Template name{#name, source};
DORVENK_TEXTS(DORVENK_DEFINE_TEXT)
#undef DORVENK_DEFINE_TEXT

// Every text above, in the order of the list.
#define DORVENK_LIST_TEXT(name, source) &name,
inline constexpr const Template* ALL_TEXTS[] = {DORVENK_TEXTS(DORVENK_LIST_TEXT)};
#undef DORVENK_LIST_TEXT

}  // namespace dorvenk::text
