/*
 * Implements the dorvenk-noise command. run_noise checks the arguments (help, version, an optional
 * leading --mad, the file, an optional order). estimate_file then opens the data file with the
 * tool's own reader, reads the series into fixed storage and passes it, with the Daubechies filter
 * of the chosen order, to either the MAD estimate or the robust one. Argument problems return
 * status 2 and data problems status 1, each with a message on err. A good estimate is printed by
 * write_sigma, and finish_output turns that write's result into the exit status.
 */
#include "noise/noise_cli.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "coefs/daubechies_table.hpp"
#include "companion/command_line.hpp"
#include "data/samples.hpp"
#include "estimate/mad_noise.hpp"
#include "estimate/robust_noise.hpp"
#include "files/file_source.hpp"
#include "limits/limits.hpp"
#include "version.hpp"

namespace dorvenk {
namespace {

// Appended by write_usage_error to every usage message.
constexpr const char* USAGE =
    "Usage: dorvenk-noise [--mad] FILE [N]    (N from 1 to 100; dorvenk-noise --help for more)\n";

// The help text names the default order; keep the two in step.
static_assert(NOISE_DEFAULT_ORDER == 4);
// Printed only when --help or -h is the sole argument.
constexpr const char* HELP =
    "Usage: dorvenk-noise [--mad] FILE [N]\n"
    "\n"
    "Estimates the standard deviation of the white Gaussian noise in the data file\n"
    "FILE and prints it on one line, with 17 significant digits so that dorvenk\n"
    "reads it back as the same double.\n"
    "\n"
    "FILE is read as dorvenk reads its data files: numbers separated by white\n"
    "space, at least 2 and at most 32768 of them.\n"
    "\n"
    "The estimate is the smallest of two kinds, which fail in different places:\n"
    "- the MAD estimate (alone with --mad): one periodic decomposition stage with\n"
    "  the minimum-phase Daubechies filter of order N (the filter that\n"
    "  dorvenk-coefs N prints; default 4) gives the n/2 finest-level detail\n"
    "  coefficients d, in full double precision, and the estimate is\n"
    "    median(|d|) / 0.6744897501960817\n"
    "  the median absolute deviation scaled by the 0.75 quantile of the standard\n"
    "  normal distribution. An even count of details takes the midpoint of the two\n"
    "  middle magnitudes; details of exactly zero count like any other. Right for\n"
    "  piecewise-smooth signals; far too high for sines, sums of sines and chirps\n"
    "  with energy at high frequencies.\n"
    "- the periodogram estimates, for series of at least 128 values: the series in\n"
    "  half-overlapping segments of 64, 128 and 256 values (each length the series\n"
    "  holds twice), each segment without its least-squares line and tapered by a\n"
    "  Blackman-Harris window; the 0.2 quantile q of the periodogram ordinates\n"
    "  away from the lowest frequencies and Nyquist gives sqrt(q / 0.2231435513).\n"
    "  A sine or a chirp raises few ordinates and leaves the low quantile alone.\n"
    "Data that are constant or a straight line give 0 (or nearly).\n"
    "\n"
    "Use with dorvenk: answer \"yes\" to the question whether the noise level is\n"
    "known and give this value, for example\n"
    "  { echo mydata; echo 8; dorvenk-coefs 8; echo yes; dorvenk-noise mydata.txt 8; echo 5; } | dorvenk\n"
    "denoises mydata.txt with N = 8, this noise level and 5 levels.\n"
    "\n"
    "Options:\n"
    "  --mad        the MAD estimate alone, byte for byte what dorvenk-noise\n"
    "               printed before the robust estimate became its default;\n"
    "               before FILE\n"
    "  -h, --help   show this text and exit (only on its own)\n"
    "  --version    show the version and exit (only on its own)\n"
    "A file whose name begins with \"-\" is named as ./-name.\n"
    "\n"
    "Exit status: 0 on success; 1 if FILE cannot be opened or read, is not a\n"
    "regular file, or holds no usable series (no number, only one, more than\n"
    "32768, or a word that is not a number), or if the output cannot be written;\n"
    "2 for a missing or bad argument.\n";

// Everything one run needs, in fixed capacity, allocated once.
struct NoiseStorage {
  // read_samples fills only a prefix of this array; read.n says how many values are valid.
  std::array<double, MAX_DATA> samples;
  RobustWork work;
  FileSource source;
};

constexpr const char* COMMAND = "dorvenk-noise";

int usage_error(std::FILE* err, const char* problem, const char* argument) {
  write_usage_error(err, COMMAND, problem, argument, USAGE);
  return NOISE_EXIT_USAGE;
}

// "\adorvenk-noise: FILE: what[: detail]" on `err`; status 1.
int data_failure(std::FILE* err, const std::string& file, const std::string& what) {
  write_failure(err, COMMAND, printable(file) + ": " + what);
  return NOISE_EXIT_FAILED;
}

int finish_output(std::FILE* out, std::FILE* err, bool written) {
  return dorvenk::finish_output(out, err, COMMAND, written) ? NOISE_EXIT_OK : NOISE_EXIT_FAILED;
}

int estimate_file(const std::string& file, int order, bool mad_only, std::FILE* out, std::FILE* err) {
  // Puts the 32768 × 8 = 262144 bytes of samples and the work areas on the heap; they are freed on
  // every return path.
  auto storage = std::make_unique<NoiseStorage>();
  FileSource& source = storage->source;
  // The tool's own reader: only a regular file opens, without blocking.
  if (!source.open(file)) {
    const FileError error = source.error();
    // A directory gets its own message, and any other non-regular file the next one. Every other
    // open failure reports its errno reason.
    if (error == FileError(IS_DIRECTORY)) return data_failure(err, file, "cannot read: it is a directory");
    if (error == FileError(NOT_REGULAR_FILE)) return data_failure(err, file, "cannot read: not a regular file");
    return data_failure(err, file, "cannot open: " + reason(error));
  }
  const ReadResult read = read_samples(&source, storage->samples);
  // Checked before read.status, so a failing read is reported as a read error and never as empty
  // or bad data.
  if (source.error() != 0) return data_failure(err, file, "cannot read: " + reason(source.error()));
  switch (read.status) {
    case ReadStatus::ok:
      break;
    case ReadStatus::over:
      return data_failure(err, file, "data over! more than " + std::to_string(MAX_DATA) + " values");
    case ReadStatus::bad_token:
      return data_failure(err, file,
                          "data error! line " + std::to_string(read.error_line) + " is not a number: " +
                              printable(read.error_text));
    // Any other ReadStatus ends the run with a generic message.
    default:
      return data_failure(err, file, "cannot read the data");
  }
  if (read.n == 0) return data_failure(err, file, "data empty! no number in the file");
  // One value gives no estimate, so the series needs at least 2, as HELP says.
  if (read.n == 1) return data_failure(err, file, "only 1 value; at least 2 are needed");

  // Views only the n values read, not the whole array.
  const std::span<const double> series(storage->samples.data(), static_cast<std::size_t>(read.n));
  // The order is already 1..100 here, either from parse_order or the default 4.
  const auto p = daubechies_coefficients(order);
  MadStatus status = MadStatus::ok;
  double sigma = 0.0;
  // The MAD path uses only the work area's mad part, while the robust path gets the whole work
  // area.
  if (mad_only) {
    const MadEstimate estimate = estimate_noise_mad(series, p, storage->work.mad);
    status = estimate.status;
    sigma = estimate.sigma;
  } else {
    const RobustEstimate estimate = estimate_noise_robust(series, p, storage->work);
    status = estimate.status;
    sigma = estimate.sigma;
  }
  // Both paths report through MadStatus. A non-ok status means there is no finite sigma, so
  // write_sigma only ever receives finite values.
  if (status != MadStatus::ok) {
    return data_failure(err, file, "no finite estimate: the values are too large for the wavelet sums");
  }
  return finish_output(out, err, write_sigma(sigma, out));
}

}  // namespace

bool write_sigma(double sigma, std::FILE* out) {
  // 17 significant digits round-trip any double; for example, 0.1 prints as 0.10000000000000001.
  // ferror also catches an earlier failed write on the same stream.
  return std::fprintf(out, "%.17g\n", sigma) >= 0 && !std::ferror(out);
}

int run_noise(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  if (argc < 2) return usage_error(err, "missing the data file FILE", nullptr);
  const char* first = argv[1];
  // Help and version count only as the sole argument, so "--help FILE" falls through to the
  // unknown-option error below.
  if (argc == 2 && (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0)) {
    return finish_output(out, err, std::fputs(HELP, out) >= 0);
  }
  if (argc == 2 && std::strcmp(first, "--version") == 0) {
    return finish_output(out, err, std::fprintf(out, "dorvenk-noise %s\n", PROJECT_VERSION) >= 0);
  }
  // --mad, before FILE: the MAD estimate alone.
  const bool mad_only = std::strcmp(first, "--mad") == 0;
  // Shifting argc and argv drops --mad, so the checks below see the same layout as without it.
  // "--mad --help" then fails as an unknown option.
  if (mad_only) {
    --argc;
    ++argv;
    if (argc < 2) return usage_error(err, "missing the data file FILE", nullptr);
    first = argv[1];
  }
  // The empty name is tested first, because first[0] is the terminator there.
  if (first[0] == '\0') return usage_error(err, "the data file FILE is an empty name", nullptr);
  // Any leading '-' counts as an option here; a file named "-x" must be given as ./-x.
  if (first[0] == '-') return usage_error(err, "unknown option", first);
  // Beyond FILE and N nothing is allowed; a removed --mad is not counted.
  if (argc > 3) return usage_error(err, "expected the data file FILE and at most the order N, but got more", nullptr);
  int order = NOISE_DEFAULT_ORDER;
  if (argc == 3) {
    order = parse_order(argv[2]);
    // A return of 0 from parse_order marks a rejected order.
    if (order == 0) return usage_error(err, "N must be a whole number from 1 to 100, not", argv[2]);
  }
  return estimate_file(first, order, mad_only, out, err);
}

}  // namespace dorvenk
