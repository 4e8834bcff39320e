#include "batch/file_work.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <streambuf>

#include "data/samples.hpp"
#include "estimate/ar_noise.hpp"
#include "report/result_file.hpp"
#include "report/run_log.hpp"
#include "files/file_source.hpp"
#include "text/messages.hpp"
#include "text/printable.hpp"
#include "files/text_file.hpp"
#include "wavelet/rules.hpp"

namespace dorvenk {
namespace {

// Standard input as a source for the reader, with the first read failure
// kept, as FileSource keeps it for a file.
class DescriptorSource final : public std::streambuf {
 public:
  explicit DescriptorSource(int fd) : fd_(fd) {}
  int error() const { return error_; }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (error_ != 0) return traits_type::eof();
    for (;;) {
      const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
      if (got > 0) {
        setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
        return traits_type::to_int_type(buffer_[0]);
      }
      if (got == 0) return traits_type::eof();
      if (errno != EINTR) {
        error_ = errno;
        return traits_type::eof();
      }
    }
  }

 private:
  static constexpr std::size_t BUFFER_BYTES = 1 << 16;
  int fd_;
  int error_ = 0;
  std::array<char, BUFFER_BYTES> buffer_{};
};

bool is_standard_stream(const std::string& name) { return name == "-"; }

// Reads the series of `job.input` into `work.series`; false with
// `outcome.message` set when the file cannot be read or holds no series.
bool read_series(const std::string& input, const Outside& shown, WorkSpace& work, FileOutcome& outcome) {
  ReadResult read;
  FileError error;
  if (is_standard_stream(input)) {
    DescriptorSource source(STDIN_FILENO);
    read = read_samples(&source, work.series);
    error = source.error();
  } else {
    FileSource source;
    if (!source.open(input)) {
      fill(outcome.message, Encoding::utf8, text::cli_file_failed, shown, reason(source.error()));
      return false;
    }
    read = read_samples(&source, work.series);
    error = source.error();
  }
  // A failed read ends the input early: the series would be cut short.
  if (error != 0) {
    fill(outcome.message, Encoding::utf8, text::cli_file_failed, shown, reason(error));
    return false;
  }
  switch (read.status) {
    case ReadStatus::ok:
      break;
    case ReadStatus::over:
      fill(outcome.message, Encoding::utf8, text::cli_data_over, shown, MAX_DATA);
      return false;
    case ReadStatus::bad_token: {
      fill(outcome.message, Encoding::utf8, text::cli_data_error, shown, read.error_line, Outside{read.error_text});
      return false;
    }
  }
  if (read.n == 0) {
    fill(outcome.message, Encoding::utf8, text::cli_data_empty, shown);
    return false;
  }
  outcome.n = read.n;
  return true;
}

// The noise level and threshold from an estimate of the finest details (the
// MAD or the robust one); false with `outcome.message` set when it has
// nothing to go on.
bool take_estimate(MadStatus status, double sigma, const Outside& shown, FileOutcome& outcome) {
  if (status == MadStatus::too_few) {
    fill(outcome.message, Encoding::utf8, text::cli_mad_too_few, shown);
    return false;
  }
  if (status != MadStatus::ok) {
    fill(outcome.message, Encoding::utf8, text::cli_mad_not_finite, shown);
    return false;
  }
  outcome.noise_sd = sigma;
  outcome.threshold = threshold_from_noise_sd(outcome.n, sigma);
  return true;
}

// The noise level and threshold of the method for the series; false with
// `outcome.message` set when an estimate has nothing to go on.
bool settle_threshold(std::span<const double> series, const Method& method, const Outside& shown,
                      WorkSpace& work, FileOutcome& outcome) {
  const int n = outcome.n;
  outcome.noise = method.noise;
  switch (method.noise) {
    case NoiseSource::given:
      outcome.noise_sd = method.sigma;
      outcome.threshold = threshold_from_noise_sd(n, outcome.noise_sd);
      return true;
    case NoiseSource::ar:
      outcome.noise_sd = estimate_noise_sd(series, n);
      outcome.threshold = threshold_from_noise_sd(n, outcome.noise_sd);
      return true;
    case NoiseSource::mad: {
      const MadEstimate estimate = estimate_noise_mad(series, method.filter(), work.mad);
      return take_estimate(estimate.status, estimate.sigma, shown, outcome);
    }
    case NoiseSource::robust: {
      const RobustEstimate estimate = estimate_noise_robust(series, method.filter(), *work.robust);
      return take_estimate(estimate.status, estimate.sigma, shown, outcome);
    }
    case NoiseSource::data:
      outcome.noise_sd = outcome.sd;
      outcome.threshold = threshold_from_data_sd(n, outcome.sd);
      return true;
  }
  return false;
}

}  // namespace

// A given, MAD or robust noise level is recorded as the dialogue records a
// typed one: the estimate is what a user of the dialogue types from
// dorvenk-noise. The record has no field for the shrinkage method; its
// threshold is the universal one of that noise level.

void append_log_record(const FileJob& job, const Method& method, const LogTarget& target, FileOutcome& outcome) {
  if (!target.enabled || !outcome.settled) return;
  RunLog log = run_log_begin_at(target.name, job.input, outcome.n, outcome.mean, outcome.sd, method.order);
  if (!run_log_opened(log)) {
    outcome.log_warning = {LogWarning::Kind::no_record, run_log_error(log), 0};
    return;
  }
  switch (method.noise) {
    case NoiseSource::given:
    case NoiseSource::mad:
    case NoiseSource::robust:
      run_log_noise_typed(log, outcome.noise_sd, outcome.threshold);
      break;
    case NoiseSource::ar:
      run_log_noise_estimated(log, outcome.noise_sd, outcome.threshold);
      break;
    case NoiseSource::data:
      run_log_hard_threshold(log, outcome.threshold);
      break;
  }
  if (run_log_end(log, outcome.levels, job.result)) return;
  switch (log.left) {
    case RecordLeft::nothing:
      outcome.log_warning = {LogWarning::Kind::no_record, run_log_error(log), 0};
      break;
    case RecordLeft::part:
      outcome.log_warning = {LogWarning::Kind::record_cut, run_log_error(log), log.bytes_left};
      break;
    case RecordLeft::unknown:
      outcome.log_warning = {LogWarning::Kind::may_be_incomplete, run_log_error(log), 0};
      break;
  }
}

namespace {

// Writes the result text: to standard output for "-", else to a temporary
// file beside the result's name, closed and left for the caller to rename.
bool write_result(const FileJob& job, const Outside& shown, const std::string& result_text,
                  FileOutcome& outcome) {
  if (is_standard_stream(job.result)) {
    const int error = write_all(STDOUT_FILENO, result_text.data(), result_text.size()).error;
    if (error != 0) fill(outcome.message, Encoding::utf8, text::cli_standard_output, shown, reason(error));
    return error == 0;
  }
  // Writing a result that is the data file (a link to it, or the same name
  // given twice) would destroy the data.
  if (!is_standard_stream(job.input) && same_file(job.result, job.input)) {
    fill(outcome.message, Encoding::utf8, text::cli_result_failed, shown, Outside{job.result},
         reason(SAME_AS_DATA_FILE));
    return false;
  }
  auto file = std::make_unique<WholeFile>();
  // The batch removed the stale temporaries of every result directory once
  // before it began: a look through the directory for every result would
  // cost time in the square of the results there.
  if (!open_whole(*file, job.result, StaleTemporaries::already_removed)) {
    fill(outcome.message, Encoding::utf8, text::cli_result_failed, shown, Outside{job.result},
         reason(file->out.error));
    return false;
  }
  file->out.error = write_all(file->out.fd, result_text.data(), result_text.size()).error;
  if (!close_whole(*file)) {
    fill(outcome.message, Encoding::utf8, text::cli_result_failed, shown, Outside{job.result},
         reason(file->out.error));
    return false;
  }
  outcome.pending = std::move(file);
  return true;
}

}  // namespace

std::string printable_name(std::string_view name) {
  std::string shown;
  append_printable(shown, name, Encoding::utf8);
  return shown;
}

std::string_view noise_source_name(NoiseSource source) {
  switch (source) {
    case NoiseSource::given:
      return "given";
    case NoiseSource::ar:
      return "ar";
    case NoiseSource::mad:
      return "mad";
    case NoiseSource::robust:
      return "robust";
    case NoiseSource::data:
      return "data";
  }
  return "";
}

std::unique_ptr<WorkSpace> make_work_space(const Method& method) {
  auto work = std::make_unique<WorkSpace>();
  if (method.best || !is_plain(method.shrink)) work->variants = std::make_unique<MethodWork>();
  if (method.noise == NoiseSource::robust) work->robust = std::make_unique<RobustWork>();
  return work;
}

ShrinkMethod shrink_for(const Method& method, int n) {
  if (!method.best) return method.shrink;
  ShrinkMethod chosen = best_method(n);
  if (method.shifts_given) chosen.shifts = method.shrink.shifts;
  if (method.rule_given) chosen.rule = method.shrink.rule;
  chosen.keep_approximations = chosen.keep_approximations || method.shrink.keep_approximations;
  chosen.soft = chosen.soft || method.shrink.soft;
  chosen.sigma_per_level = chosen.sigma_per_level || method.shrink.sigma_per_level;
  return chosen;
}

FileOutcome work_file(const FileJob& job, const Method& method, WorkSpace& work) {
  FileOutcome outcome;
  if (!job.refusal.empty()) {
    outcome.message = job.refusal;
    return outcome;
  }
  const Outside shown{job.input};
  if (!read_series(job.input, shown, work, outcome)) return outcome;
  const int n = outcome.n;
  const auto count = static_cast<std::size_t>(n);
  const std::span<double> series(work.series.data(), count);
  const Summary summary = summarize_samples(work.series, n);
  outcome.mean = summary.mean;
  outcome.sd = summary.sd;

  // The levels first: a refused level leaves no record, as the dialogue
  // records nothing before it accepts one.
  const int limit = level_limit(n);
  outcome.levels = method.levels == 0 ? limit : method.levels;
  if (outcome.levels > limit) {
    fill(outcome.message, Encoding::utf8, text::cli_levels_refused, shown, outcome.levels, n, limit);
    return outcome;
  }
  // Then the shifts, which a short series may not allow; refused before
  // the record, as a refused level is.
  const ShrinkMethod shrink = shrink_for(method, n);
  if (shrink.shifts > n) {
    fill(outcome.message, Encoding::utf8, text::cli_shifts_refused, shown, shrink.shifts, n);
    return outcome;
  }
  if (!settle_threshold(series, method, shown, work, outcome)) return outcome;
  outcome.settled = true;
  outcome.one_threshold = shrink.rule == ThresholdRule::universal && !shrink.sigma_per_level;

  std::copy(series.begin(), series.end(), work.input.begin());
  if (is_plain(shrink)) {
    // The dialogue's shrinkage, the same path and bits.
    const MemoryShrink shrunk =
        shrink_in_memory(series, method.filter(), outcome.levels, outcome.threshold, work.engine);
    if (!shrunk.ok) {
      fill(outcome.message, Encoding::utf8, text::cli_not_read_back, shown);
      return outcome;
    }
    outcome.zeroed = shrunk.zeroed;
  } else {
    const MethodResult shrunk = shrink_with_method(series, method.filter(), outcome.levels, outcome.noise_sd,
                                                   outcome.threshold, shrink, *work.variants);
    if (!shrunk.ok) {
      fill(outcome.message, Encoding::utf8, text::cli_not_read_back, shown);
      return outcome;
    }
    outcome.zeroed = shrunk.zeroed;
  }

  work.text.clear();
  append_result_text(work.text, std::span<const double>(work.input.data(), count), series, outcome.levels,
                     method.order);
  if (!write_result(job, shown, work.text, outcome)) return outcome;
  outcome.ok = true;
  return outcome;
}

}  // namespace dorvenk
