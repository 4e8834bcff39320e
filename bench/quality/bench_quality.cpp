// bench_quality: how well the shrinkage methods denoise, and how close the
// noise estimates come, on the four bundled signals and a generated family
// of piecewise-smooth, oscillating and chirp signals, odd and even n,
// several noise levels. A measurement, not a test: scripts/quality-table
// runs it beside the peers (PyWavelets, scikit-image) and prints the tables.
//
//   bench_quality EXAMPLES_DIR OUT_DIR
//
// EXAMPLES_DIR holds <signal>-clean.txt of the bundled signals at n = 2048
// and, in EXAMPLES_DIR/odd, at n = 2049 (as dorvenk-example-signals writes
// them). Writes into OUT_DIR:
//   cases/<id>.txt   one line per sample: noisy value, clean value ("%.17g")
//   cases.tsv        id family signal n sigma
//   ours.tsv         id method rmse       (one line per case and method)
//   sigma.tsv        id estimator value   (one line per case and estimator)
//   coloured.tsv     phi method rmse/sigma (AR(1) noise, apart from the rest)
// With --sigma-only, only the noise estimates.
// Every case's noise comes from a seeded generator, so the cases are the same
// on every machine.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "coefs/daubechies_table.hpp"
#include "estimate/ar_noise.hpp"
#include "estimate/robust_noise.hpp"
#include "seeded_random.hpp"
#include "wavelet/methods.hpp"
#include "wavelet/rules.hpp"

namespace dorvenk {
namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double SIGNAL_SD = 7.0;
constexpr int ORDER = 4;  // the filter of every method and peer: db4
constexpr double SIGMAS[] = {0.1, 0.5, 1.0, 2.0, 5.0};
constexpr int GENERATED_SIZES[] = {1024, 1025, 4096, 4097};

struct Signal {
  const char* name;
  const char* family;
  double (*f)(double t, double i);  // t = i / n in [0, 1), i the index
};

double ramp(double t, double) { return t < 0.37 ? t : t - 1.0; }
double cusp(double t, double) { return std::sqrt(std::fabs(t - 0.37)); }
double step(double t, double) { return t < 0.5 ? 0.0 : 1.0; }
double singularity(double t, double) { return 1.0 / std::sqrt(std::fabs(t - 0.37) + 0.001); }
double low_sine(double t, double) { return std::sin(2 * PI * 8 * t); }
double high_sine(double, double i) { return std::sin(2 * PI * 0.3 * i); }
double sum_of_sines(double, double i) {
  return std::sin(2 * PI * 0.02 * i) + 0.7 * std::sin(2 * PI * 0.11 * i) + 0.5 * std::sin(2 * PI * 0.37 * i);
}
// Instantaneous frequency from 0 to 0.45 cycles per sample over the series.
double chirp(double t, double i) { return std::sin(2 * PI * 0.45 * 0.5 * t * i); }
double two_chirps(double t, double i) {
  return std::sin(2 * PI * 0.45 * 0.5 * t * i) + std::sin(2 * PI * (0.45 * i - 0.45 * 0.5 * t * i));
}

const Signal GENERATED[] = {
    {"ramp", "piecewise-smooth", ramp},   {"cusp", "piecewise-smooth", cusp},
    {"step", "piecewise-smooth", step},   {"singularity", "piecewise-smooth", singularity},
    {"low-sine", "oscillating", low_sine}, {"high-sine", "oscillating", high_sine},
    {"sum-of-sines", "oscillating", sum_of_sines}, {"chirp", "chirps", chirp},
    {"two-chirps", "chirps", two_chirps},
};
const char* const BUNDLED[] = {"blocks", "bumps", "heavisine", "doppler"};

// Scales to mean 0 and standard deviation SIGNAL_SD, sums in index order.
void standardise(std::vector<double>& x) {
  double mean = 0.0;
  for (const double v : x) mean += v;
  mean /= static_cast<double>(x.size());
  double sq = 0.0;
  for (const double v : x) sq += (v - mean) * (v - mean);
  const double sd = std::sqrt(sq / static_cast<double>(x.size()));
  for (double& v : x) v = (v - mean) * SIGNAL_SD / sd;
}

bool read_column(const std::string& path, std::vector<double>& x) {
  std::ifstream in(path);
  if (!in) return false;
  double v;
  while (in >> v) x.push_back(v);
  return !x.empty();
}

struct Case {
  std::string id, family, signal;
  int n;
  double sigma;
  std::vector<double> clean, noisy;
};

double rmse(const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(sum / static_cast<double>(a.size()));
}

// The levels of a method: every level the series allows ("max"), or that
// less `fewer`, at least 1.
int levels_for(int n, int fewer) {
  const int most = level_limit(n);
  return most - fewer < 1 ? 1 : most - fewer;
}

// One method measured: its name in the tables, the ShrinkMethod, where its sigma
// comes from, and how many levels fewer than the deepest it uses.
enum class SigmaFrom { mad, robust, ar, truth };

struct Variant {
  const char* name;
  ShrinkMethod method;
  SigmaFrom sigma;
  int fewer_levels;
};

ShrinkMethod make(int shifts, bool keep, ThresholdRule rule, bool soft, bool per_level = false) {
  ShrinkMethod m;
  m.shifts = shifts;
  m.keep_approximations = keep;
  m.rule = rule;
  m.soft = soft;
  m.sigma_per_level = per_level;
  return m;
}

constexpr auto U = ThresholdRule::universal;
constexpr auto B = ThresholdRule::bayes;
constexpr auto S = ThresholdRule::sure;

// "best" is what --best expands to (best_method): --sigma robust
// --keep-approximations --shifts 32 (universal rule, hard thresholding), at
// the deepest level.
const Variant VARIANTS[] = {
    {"tool-mad", ShrinkMethod{}, SigmaFrom::mad, 0},
    {"tool-ar", ShrinkMethod{}, SigmaFrom::ar, 0},
    {"tool-robust", ShrinkMethod{}, SigmaFrom::robust, 0},
    {"tool-true", ShrinkMethod{}, SigmaFrom::truth, 0},
    {"robust+keep", make(1, true, U, false), SigmaFrom::robust, 0},
    {"robust+keep-L-3", make(1, true, U, false), SigmaFrom::robust, 3},
    {"robust+shifts16", make(16, false, U, false), SigmaFrom::robust, 0},
    {"robust+keep+soft", make(1, true, U, true), SigmaFrom::robust, 0},
    {"robust+keep+bayes+soft", make(1, true, B, true), SigmaFrom::robust, 0},
    {"robust+keep+sure+soft", make(1, true, S, true), SigmaFrom::robust, 0},
    {"robust+keep+sure", make(1, true, S, false), SigmaFrom::robust, 0},
    {"robust+keep+shifts16", make(16, true, U, false), SigmaFrom::robust, 0},
    {"robust+keep+shifts16+bayes+soft", make(16, true, B, true), SigmaFrom::robust, 0},
    {"robust+keep+shifts16+sure", make(16, true, S, false), SigmaFrom::robust, 0},
    {"robust+keep+shifts16+sure+soft", make(16, true, S, true), SigmaFrom::robust, 0},
    {"robust+keep+shifts16+per-level", make(16, true, U, false, true), SigmaFrom::robust, 0},
    {"best", make(BEST_SHIFTS, true, U, false), SigmaFrom::robust, 0},
    {"best-L-3", make(BEST_SHIFTS, true, U, false), SigmaFrom::robust, 3},
    {"best+shifts64", make(64, true, U, false), SigmaFrom::robust, 0},
    {"best-with-mad", make(BEST_SHIFTS, true, U, false), SigmaFrom::mad, 0},
    {"best-with-true", make(BEST_SHIFTS, true, U, false), SigmaFrom::truth, 0},
};

int run(const std::string& examples, const std::string& out_dir, bool sigma_only) {
  std::vector<Case> cases;
  test_support::Random random{22022};
  auto add_case = [&](const std::string& family, const std::string& signal, const std::vector<double>& clean) {
    for (const double sigma : SIGMAS) {
      Case c;
      c.family = family;
      c.signal = signal;
      c.n = static_cast<int>(clean.size());
      c.sigma = sigma;
      c.clean = clean;
      c.noisy = clean;
      for (double& v : c.noisy) v += sigma * random.next_gaussian();
      char id[128];
      std::snprintf(id, sizeof id, "%s-%d-%g", signal.c_str(), c.n, sigma);
      c.id = id;
      cases.push_back(std::move(c));
    }
  };
  for (const char* name : BUNDLED) {
    for (const char* sub : {"", "/odd"}) {
      std::vector<double> clean;
      if (!read_column(examples + sub + "/" + name + "-clean.txt", clean)) {
        std::fprintf(stderr, "bench_quality: cannot read %s%s/%s-clean.txt\n", examples.c_str(), sub, name);
        return 1;
      }
      add_case("bundled", name, clean);
    }
  }
  for (const Signal& s : GENERATED) {
    for (const int n : GENERATED_SIZES) {
      std::vector<double> clean(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) {
        clean[static_cast<std::size_t>(i)] = s.f(static_cast<double>(i) / n, static_cast<double>(i));
      }
      standardise(clean);
      add_case(s.family, s.name, clean);
    }
  }

  ::mkdir(out_dir.c_str(), 0777);
  ::mkdir((out_dir + "/cases").c_str(), 0777);
  std::FILE* list = std::fopen((out_dir + "/cases.tsv").c_str(), "w");
  std::FILE* ours = std::fopen((out_dir + "/ours.tsv").c_str(), "w");
  std::FILE* sigmas = std::fopen((out_dir + "/sigma.tsv").c_str(), "w");
  if (list == nullptr || ours == nullptr || sigmas == nullptr) {
    std::fprintf(stderr, "bench_quality: cannot write in %s: %s\n", out_dir.c_str(), std::strerror(errno));
    return 1;
  }
  auto work = std::make_unique<MethodWork>();
  auto robust_work = std::make_unique<RobustWork>();
  const auto p = daubechies_coefficients(ORDER);
  for (const Case& c : cases) {
    std::fprintf(list, "%s\t%s\t%s\t%d\t%g\n", c.id.c_str(), c.family.c_str(), c.signal.c_str(), c.n, c.sigma);
    std::FILE* data = std::fopen((out_dir + "/cases/" + c.id + ".txt").c_str(), "w");
    if (data == nullptr) return 1;
    for (std::size_t i = 0; i < c.clean.size(); ++i) std::fprintf(data, "%.17g %.17g\n", c.noisy[i], c.clean[i]);
    std::fclose(data);

    const RobustEstimate robust = estimate_noise_robust(c.noisy, p, *robust_work);
    const double ar = estimate_noise_sd(c.noisy, c.n);
    std::fprintf(sigmas, "%s\tmad\t%.17g\n", c.id.c_str(), robust.mad);
    std::fprintf(sigmas, "%s\tspectrum\t%.17g\n", c.id.c_str(), robust.spectrum);
    std::fprintf(sigmas, "%s\trobust\t%.17g\n", c.id.c_str(), robust.sigma);
    std::fprintf(sigmas, "%s\tar\t%.17g\n", c.id.c_str(), ar);

    if (sigma_only) continue;
    auto run_method = [&](const char* name, const ShrinkMethod& m, int levels, double sigma) {
      std::vector<double> x = c.noisy;
      const double threshold = threshold_from_noise_sd(c.n, sigma);
      const MethodResult r = shrink_with_method(x, p, levels, sigma, threshold, m, *work);
      if (!r.ok) {
        std::fprintf(stderr, "bench_quality: %s failed on %s\n", name, c.id.c_str());
        return;
      }
      std::fprintf(ours, "%s\t%s\t%.17g\n", c.id.c_str(), name, rmse(x, c.clean));
    };
    for (const Variant& v : VARIANTS) {
      double sigma = c.sigma;
      switch (v.sigma) {
        case SigmaFrom::mad: sigma = robust.mad; break;
        case SigmaFrom::robust: sigma = robust.sigma; break;
        case SigmaFrom::ar: sigma = ar; break;
        case SigmaFrom::truth: break;
      }
      run_method(v.name, v.method, levels_for(c.n, v.fewer_levels), sigma);
    }
    std::fflush(ours);
  }
  // Coloured noise, apart from the white-noise cases: AR(1) noise of
  // marginal sd sigma, e_t = phi e_(t-1) + sqrt(1 - phi^2) sigma z_t, on
  // three piecewise-smooth signals; one sigma against sigma per level.
  std::FILE* coloured = sigma_only ? nullptr : std::fopen((out_dir + "/coloured.tsv").c_str(), "w");
  if (coloured != nullptr) {
    for (const double phi : {-0.6, 0.6}) {
      for (const Signal& s : GENERATED) {
        if (std::strcmp(s.family, "piecewise-smooth") != 0 || std::strcmp(s.name, "singularity") == 0) continue;
        for (const int n : {1024, 4096}) {
          std::vector<double> clean(static_cast<std::size_t>(n));
          for (int i = 0; i < n; ++i) {
            clean[static_cast<std::size_t>(i)] = s.f(static_cast<double>(i) / n, static_cast<double>(i));
          }
          standardise(clean);
          for (const double sigma : {0.5, 1.0, 2.0}) {
            std::vector<double> noisy = clean;
            double e = 0.0;
            for (double& v : noisy) {
              e = phi * e + std::sqrt(1.0 - phi * phi) * sigma * random.next_gaussian();
              v += e;
            }
            const RobustEstimate robust = estimate_noise_robust(noisy, p, *robust_work);
            const double threshold = threshold_from_noise_sd(n, robust.sigma);
            ShrinkMethod per_level = best_method(n);
            per_level.sigma_per_level = true;
            const struct {
              const char* name;
              ShrinkMethod method;
            } methods[] = {{"tool-robust", ShrinkMethod{}}, {"best", best_method(n)}, {"best+sigma-per-level", per_level}};
            for (const auto& m : methods) {
              std::vector<double> x = noisy;
              if (!shrink_with_method(x, p, level_limit(n), robust.sigma, threshold, m.method, *work).ok) return 1;
              std::fprintf(coloured, "%g\t%s\t%.17g\n", phi, m.name, rmse(x, clean) / sigma);
            }
          }
        }
      }
    }
    if (std::fclose(coloured) != 0) return 1;
  }
  const bool ok = std::fclose(list) == 0 && std::fclose(ours) == 0 && std::fclose(sigmas) == 0;
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace dorvenk

int main(int argc, char** argv) {
  const bool sigma_only = argc == 4 && std::strcmp(argv[3], "--sigma-only") == 0;
  if (argc != 3 && !sigma_only) {
    std::fprintf(stderr, "usage: bench_quality EXAMPLES_DIR OUT_DIR [--sigma-only]\n");
    return 2;
  }
  return dorvenk::run(argv[1], argv[2], sigma_only);
}
