// The engine's pure stages in memory: the sums before their text, a sink
// that stops a stage, and the hard threshold.
#include "engine_fixture.hpp"

namespace dorvenk {
namespace {

using namespace engine_test;

// ---- The stages in memory ----

// Without the scratch files a stage gives the same sums, before their
// twelve-decimal text: the engine's values are exactly their text.
TEST_F(WaveletStages, InMemoryStagesGiveTheEngineSumsBeforeTheirText) {
  for (int order : {1, 2, 5, 100}) {
    const std::vector<double> p = daubechies(order);
    const std::vector<double> q = wavelet_of(p);
    for (int n : {2, 7, 64, 1000}) {
      const std::vector<double> input = series(n, 17 * n + order, 3.0);
      const auto half = static_cast<std::size_t>(n / 2);
      std::vector<double> approx(half), detail(half);
      decompose_into(input, p, q, approx, detail);
      std::vector<double> x = input;
      ScratchFiles files;
      int r = n;
      ASSERT_FALSE(decompose_level(files, x, r, p, q).failed());
      for (std::size_t i = 0; i < half; ++i) {
        ASSERT_TRUE(same_bits(x[i], through_text(approx[i]))) << "N=" << order << " n=" << n << " i=" << i;
        ASSERT_TRUE(same_bits(x[half + i], through_text(detail[i]))) << "N=" << order << " n=" << n << " i=" << i;
      }

      std::vector<double> out(2 * half);
      reconstruct_into(std::span(x).first(half), std::span(x).subspan(half, half), p, q, out);
      ASSERT_FALSE(reconstruct_level(files, x, r, p, q).failed());
      for (std::size_t i = 0; i < 2 * half; ++i) {
        ASSERT_TRUE(same_bits(x[i], through_text(out[i]))) << "N=" << order << " n=" << n << " i=" << i;
      }
    }
  }
}

// A sink that takes `room` outputs of each sequence and then stops.
struct StoppingSink {
  int room;
  int taken = 0;
  static bool take(void* context, const double*, const double*, int count) {
    auto& sink = *static_cast<StoppingSink*>(context);
    sink.taken += count;
    return sink.taken < sink.room;
  }
};

TEST_F(WaveletStages, AStoppedSinkEndsTheStage) {
  const std::vector<double> p = daubechies(2);
  const std::vector<double> q = wavelet_of(p);
  const std::vector<double> x = series(256, 3, 1.0);
  StoppingSink sink{20};
  EXPECT_FALSE(decompose_stage(x, p, q, StageSink{&sink, StoppingSink::take}));
  EXPECT_GE(sink.taken, 20);
  EXPECT_LT(sink.taken, 28);  // at most one block of pairs beyond
  StoppingSink all{1000};
  EXPECT_TRUE(decompose_stage(x, p, q, StageSink{&all, StoppingSink::take}));
  EXPECT_EQ(all.taken, 128);

  StoppingSink again{20};
  const std::span<const double> both(x);
  EXPECT_FALSE(reconstruct_stage(both.first(128), both.subspan(128), p, q, StageSink{&again, StoppingSink::take}));
  EXPECT_LT(again.taken, 28);
}

// ---- Hard thresholding ----

TEST_F(WaveletThreshold, ZeroesToPositiveZeroAndCountsNaN) {
  std::vector<double> x = {-0.5, NaN, -INF, 2, -2, 1.9999999999999998};
  EXPECT_EQ(hard_threshold(x, 2), 3);
  EXPECT_TRUE(same_bits(x[0], 0.0));
  EXPECT_TRUE(same_bits(x[1], 0.0));
  EXPECT_EQ(x[2], -INF);
  EXPECT_EQ(x[3], 2);
  EXPECT_EQ(x[4], -2);
  EXPECT_TRUE(same_bits(x[5], 0.0));

  std::vector<double> y = {1, -1, 0, INF};
  EXPECT_EQ(hard_threshold(y, NaN), 4);
  for (double v : y) EXPECT_TRUE(same_bits(v, 0.0));

  std::vector<double> z = {1, 2, 3};
  EXPECT_EQ(hard_threshold(std::span(z).first(2), 5), 2);  // only the values given are looked at
  EXPECT_EQ(z[2], 3);
}

}  // namespace
}  // namespace dorvenk
