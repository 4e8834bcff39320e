// The work on one data file of the command line: read it, settle the noise
// level and the threshold, append the run log record, denoise in memory and
// make the result text, as the dialogue does for the same answers, so that
// the result file and the record are the same bytes.
//
// Everything one file needs lives in one WorkSpace per worker thread,
// allocated once; nothing here prints, and nothing is shared between files
// but the run log (appended whole under its lock).
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "estimate/mad_noise.hpp"
#include "estimate/robust_noise.hpp"
#include "limits/limits.hpp"
#include "files/text_file.hpp"
#include "files/whole_file.hpp"
#include "wavelet/memory_engine.hpp"
#include "wavelet/methods.hpp"

namespace dorvenk {

// Where the noise level comes from.
enum class NoiseSource {
  given,  // --sigma VALUE: the dialogue's "yes" and a typed value
  ar,     // --sigma ar: the autoregressive estimate, the dialogue's "no", "yes"
  mad,    // --sigma mad: the median absolute deviation of the finest details
  robust, // --sigma robust: the smaller of the MAD and periodogram estimates
  data,   // --threshold-from-data: the dialogue's "no", "no"
};

// How a series is denoised. Later ways of denoising add their settings here;
// the batch hands it to work_file unchanged.
struct Method {
  int order = 0;                  // N: the filter has 2N taps
  std::array<double, MAX_TAPS> p{};  // the scaling filter p[0..2N-1]
  NoiseSource noise = NoiseSource::mad;
  double sigma = 0.0;  // the value of NoiseSource::given
  int levels = 0;      // L; 0 for the most the series allows
  // What is thresholded and how (--shifts, --keep-approximations, --rule,
  // --soft, --sigma-per-level); the default is the dialogue's shrinkage.
  ShrinkMethod shrink;
  // --best: each file's shrinkage is best_method(n), with the parts given
  // explicitly taking their place (shrink.shifts when shifts_given,
  // shrink.rule when rule_given, and the flags that are set).
  bool best = false;
  bool shifts_given = false;
  bool rule_given = false;
  std::span<const double> filter() const { return std::span<const double>(p).first(2 * static_cast<std::size_t>(order)); }
};

// Where the run log records go.
struct LogTarget {
  bool enabled = true;
  std::string name;  // "wavelet_log.txt" unless --log
};

// One file of the batch.
struct FileJob {
  std::string input;   // the name as given; "-" for standard input
  std::string result;  // the result name; "-" for standard output
  std::string refusal;  // when not empty: the message why the file is not worked
};

// Words for a warning about the run log that did not stop the file.
struct LogWarning {
  enum class Kind { none, no_record, record_cut, may_be_incomplete } kind = Kind::none;
  FileError error;
  std::size_t bytes = 0;
};

// What became of one file.
struct FileOutcome {
  bool ok = false;
  std::string message;  // why it failed (ok false): the whole line for standard error
  LogWarning log_warning;
  // The summary line's values.
  int n = 0;
  double mean = 0.0;
  double sd = 0.0;
  double noise_sd = 0.0;
  NoiseSource noise = NoiseSource::mad;
  double threshold = 0.0;
  // False when the one threshold is not what was applied (the bayes and
  // sure rules, or a sigma per level): the summary shows "-" for it.
  bool one_threshold = true;
  int levels = 0;
  int zeroed = 0;
  // The parameters were settled: the run log gets the file's record.
  bool settled = false;
  // The result written and closed but not yet renamed into place (null for
  // standard output or a name written directly).
  std::unique_ptr<WholeFile> pending;
};

// A worker's storage: the series, a copy of the input for the result rows,
// the engine's and the MAD estimate's work space, and the result text; the
// shrinkage variants' and the robust estimate's work spaces only when the
// method needs them (each about as large as the rest together).
struct WorkSpace {
  std::array<double, MAX_DATA> series;
  std::array<double, MAX_DATA> input;
  MemoryWork engine;
  MadWork mad;
  std::unique_ptr<MethodWork> variants;  // for a method that is not plain or --best
  std::unique_ptr<RobustWork> robust;    // for --sigma robust
  std::string text;
};

// Throws std::bad_alloc when the storage cannot be had.
std::unique_ptr<WorkSpace> make_work_space(const Method& method);

// The shrinkage of a series of n values: method.shrink, or for --best
// best_method(n) with the parts given explicitly in its place.
ShrinkMethod shrink_for(const Method& method, int n);

// A name from outside as the messages show it (text/printable.hpp, UTF-8).
std::string printable_name(std::string_view name);

// The word the summary gives a noise source: given, ar, mad, robust or data.
std::string_view noise_source_name(NoiseSource source);

// Appends the file's run log record, the dialogue's for the same answers,
// when its parameters were settled; notes a failure in
// `outcome.log_warning`. The batch calls it in the order of the files, so
// the records stand in that order whatever the threads do.
void append_log_record(const FileJob& job, const Method& method, const LogTarget& log, FileOutcome& outcome);

// Works one file (all but its run log record). The result goes to standard output for "-", else into a
// temporary file beside its name, closed and handed back in
// `outcome.pending` for the caller to make durable and rename.
FileOutcome work_file(const FileJob& job, const Method& method, WorkSpace& work);

}  // namespace dorvenk
