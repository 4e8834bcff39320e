#include "wavelet/memory_engine.hpp"

#include <algorithm>
#include <cmath>

#include "text/fixed12.hpp"
#include "text/format.hpp"
#include "wavelet/stages.hpp"

namespace dorvenk {
namespace {

// Veltkamp's split of a double into a high part of at most 26 significant
// bits and the exact rest, for Dekker's exact product below.
struct Split {
  double high;
  double low;
};

constexpr Split split(double value) {
  const double spread = 134217729.0 * value;  // 2^27 + 1
  const double high = spread - (spread - value);
  return {high, value - high};
}

constexpr double TEN_TO_12 = 1e12;
constexpr Split TEN_TO_12_SPLIT = split(TEN_TO_12);

// Where the direct rounding below is exact: |value| * 10^12 stays below
// 2^52, so every half is a double and D below fits 53 bits; and the product's
// rounding error is a normal double.
constexpr double DIRECT_ABOVE = 0x1p-500;
constexpr double DIRECT_BELOW = 4096.0;

bool round_through_text(double value, double& rounded) {
  // The scratch line: the "%.12lf" text and its "\n", read back as the
  // scratch reader reads it.
  char line[MAX_NUMBER_TEXT + 1];
  char* end = write_fixed12(line, line + MAX_NUMBER_TEXT, value);
  *end++ = '\n';
  const char* next = read_fixed12(line, end, rounded);
  return next != nullptr && next != end && *next == '\n' && next + 1 == end;
}

// The text "%.12lf" writes is D / 10^12, D the exact value * 10^12 rounded to
// an integer with ties to even, and reading it back gives the double
// nearest to D / 10^12, which one IEEE division of D by the exact 1e12 gives
// while D fits 53 bits. So inside the direct range the text is not needed:
// the product value * 1e12 is rounded once to `scaled`, Dekker's exact
// product gives its rounding error (plain products and sums in a fixed
// order, no fused multiply-add), and the error's sign settles the one case
// the rounded product cannot: a product that rounded onto a half. Every
// other value takes the text itself.
//
// The product rounds to an integer by adding and taking away 2^52 with the
// product's sign: below 2^52 in magnitude the sum has no bits below its
// units, so the sum rounds the product to the nearest integer, a tie to the
// even one, as nearbyint does, without a call; the sign is put back for
// the products that round to zero, as nearbyint keeps it.
[[gnu::always_inline]] inline bool round_like_scratch_inline(double value, double& rounded) {
  const double magnitude = value < 0 ? -value : value;
  if (!(magnitude > DIRECT_ABOVE && magnitude < DIRECT_BELOW)) return round_through_text(value, rounded);
  const double scaled = value * TEN_TO_12;
  const Split v = split(value);
  const double error = v.low * TEN_TO_12_SPLIT.low -
                       (((scaled - v.high * TEN_TO_12_SPLIT.high) - v.low * TEN_TO_12_SPLIT.high) -
                        v.high * TEN_TO_12_SPLIT.low);  // value * 1e12 = scaled + error, exactly
  const double shifter = scaled < 0 ? -0x1p52 : 0x1p52;
  double whole = std::copysign((scaled + shifter) - shifter, scaled);
  const double fraction = scaled - whole;  // exact, in [-0.5, 0.5]
  if (fraction == 0.5 && error > 0) whole += 1.0;
  if (fraction == -0.5 && error < 0) whole -= 1.0;
  rounded = whole / TEN_TO_12;
  return true;
}

// Takes a stage's outputs into two arrays, rounded as they arrive: `first`
// outputs go to first[i * stride], `second` ones to second[i * stride].
struct RoundingSink {
  double* first;
  double* second;
  int stride;
  bool ok = true;
};

bool take_rounded(void* context, const double* first, const double* second, int count) {
  auto& sink = *static_cast<RoundingSink*>(context);
  for (int b = 0; b < count; ++b) {
    sink.ok = round_like_scratch_inline(first[b], *sink.first) && sink.ok;
    sink.ok = round_like_scratch_inline(second[b], *sink.second) && sink.ok;
    sink.first += sink.stride;
    sink.second += sink.stride;
  }
  return sink.ok;
}

}  // namespace

bool round_like_scratch(double value, double& rounded) { return round_like_scratch_inline(value, rounded); }

bool decompose_in_memory(std::span<double> x, std::span<const double> p, std::span<const double> q, int levels,
                         MemoryWork& work) {
  auto r = x.size();
  for (int stage = 0; stage < levels; ++stage) {
    const std::size_t half = r / 2;
    // The details first, then the approximations, as the scratch engine
    // reads "w_tmp" into [half, 2 half) and "s_tmp" into [0, half).
    RoundingSink sink{work.stage.data() + half, work.stage.data(), 1};
    if (!decompose_stage(x.first(r), p, q, StageSink{&sink, take_rounded})) return false;
    std::copy_n(work.stage.data(), 2 * half, x.data());
    r = half;
  }
  return true;
}

bool reconstruct_in_memory(std::span<double> x, std::span<const double> p, std::span<const double> q, int levels,
                           MemoryWork& work) {
  // The number of approximations at the coarsest level.
  std::size_t r = x.size();
  for (int stage = 0; stage < levels; ++stage) r /= 2;
  for (int stage = 0; stage < levels; ++stage) {
    RoundingSink sink{work.stage.data(), work.stage.data() + 1, 2};
    if (!reconstruct_stage(x.first(r), x.subspan(r, r), p, q, StageSink{&sink, take_rounded})) return false;
    std::copy_n(work.stage.data(), 2 * r, x.data());
    r *= 2;
  }
  return true;
}

MemoryShrink shrink_in_memory(std::span<double> x, std::span<const double> p, int levels, double threshold,
                              MemoryWork& work) {
  const std::span<double> q(work.q.data(), p.size());
  build_filter_pair(p, q);
  MemoryShrink result;
  if (!decompose_in_memory(x, p, q, levels, work)) {
    result.ok = false;
    return result;
  }
  result.zeroed = hard_threshold(x, threshold);
  result.ok = reconstruct_in_memory(x, p, q, levels, work);
  return result;
}

}  // namespace dorvenk
