// The engine's run through its scratch files: the coefficient table, the
// decomposition and reconstruction levels, the hard threshold in place,
// the whole engine against the formulas (samples[n..] never touched),
// orthonormal filters giving the input back, and the working-directory lock.
#include "engine_fixture.hpp"

namespace dorvenk {
namespace {

using namespace engine_test;

// ---- Filter pair and coefficient table ----

TEST_F(WaveletFilter, TableOfTheTwoTapAverage) {
  const std::vector<double> p = {0.5, 0.5};
  std::vector<double> q(2);
  build_filter_pair(p, q);
  EXPECT_EQ(table_of(p), "p 0= 0.500000000000, q-1= 0.500000000000\np 1= 0.500000000000, q 0=-0.500000000000\n");
  EXPECT_EQ(q, (std::vector<double>{0.5, -0.5}));
}

TEST_F(WaveletFilter, FourTapsMirrorWithAlternatingSignsAndLabelsFromMinusN) {
  const std::vector<double> p = {1, 2, 3, 4};
  std::vector<double> q(4);
  build_filter_pair(p, q);
  EXPECT_EQ(q, (std::vector<double>{4, -3, 2, -1}));
  EXPECT_EQ(table_of(p),
            "p 0= 1.000000000000, q-2= 4.000000000000\n"
            "p 1= 2.000000000000, q-1=-3.000000000000\n"
            "p 2= 3.000000000000, q 0= 2.000000000000\n"
            "p 3= 4.000000000000, q 1=-1.000000000000\n");
}

TEST_F(WaveletFilter, ThreeCharacterLabelsWidenTheirField) {
  std::vector<double> p(MAX_TAPS);
  for (int k = 0; k < MAX_TAPS; ++k) p[ix(k)] = (k + 1) * 0.001;
  std::vector<std::string> lines;
  std::istringstream in(table_of(p));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 200u);
  EXPECT_EQ(lines[0], "p 0= 0.001000000000, q-100= 0.200000000000");
  EXPECT_EQ(lines[100], "p100= 0.101000000000, q 0= 0.100000000000");
  EXPECT_EQ(lines[199], "p199= 0.200000000000, q99=-0.001000000000");
}

// ---- Decomposition ----

TEST_F(WaveletDecompose, WorkedExampleOneStageThenTwo) {
  const std::vector<double> p = {1, 1};
  const std::vector<double> q = wavelet_of(p);
  std::vector<double> x = {1, 2, 3, 4};
  ScratchFiles files;
  int r = 4;
  ASSERT_FALSE(decompose_level(files, x, r, p, q).failed());
  EXPECT_EQ(r, 2);
  EXPECT_EQ(x, (std::vector<double>{3, 7, -1, -1}));
  EXPECT_EQ(read_file("w_tmp"), "-1.000000000000\n-1.000000000000\n");
  EXPECT_EQ(read_file("s_tmp"), "3.000000000000\n7.000000000000\n");

  ASSERT_FALSE(decompose_level(files, x, r, p, q).failed());
  EXPECT_EQ(r, 1);
  EXPECT_EQ(x, (std::vector<double>{10, -4, -1, -1}));
  EXPECT_EQ(read_file("w_tmp"), "-4.000000000000\n");
  EXPECT_EQ(read_file("s_tmp"), "10.000000000000\n");
}

// With p[k] = 10^k and x[m] = m + 1, the decimal digits of an approximation
// spell the indices it used, lowest digit first.
TEST_F(WaveletDecompose, PeriodicIndexFoldsAFilterLongerThanTheLength) {
  const std::vector<double> p = {1, 10, 100, 1000, 10000, 100000};
  const std::vector<double> q = wavelet_of(p);
  ScratchFiles files;

  std::vector<double> x4 = {1, 2, 3, 4};
  int r = 4;
  ASSERT_FALSE(decompose_level(files, x4, r, p, q).failed());
  EXPECT_EQ(x4[0], 214321);  // indices 0,1,2,3,0,1
  EXPECT_EQ(x4[1], 432143);  // indices 2,3,0,1,2,3

  std::vector<double> x2 = {1, 2};
  r = 2;
  ASSERT_FALSE(decompose_level(files, x2, r, p, q).failed());
  EXPECT_EQ(x2[0], 212121);  // indices k mod 2
  // q = (1e5, -1e4, 1e3, -1e2, 10, -1) over the same indices.
  EXPECT_EQ(x2[1], 100000 - 20000 + 1000 - 200 + 10 - 2);
}

TEST_F(WaveletDecompose, StoredValuesAreTheirTwelveDecimalText) {
  const std::vector<double> p = {1, 0};  // a_i = x[2i], d_i = -x[2i+1]
  const std::vector<double> q = wavelet_of(p);
  std::vector<double> x = {1.0 / 3, 5, 4e-13, 5, -4e-13, 5, 6e-13, 5};
  ScratchFiles files;
  int r = 8;
  ASSERT_FALSE(decompose_level(files, x, r, p, q).failed());
  EXPECT_EQ(read_file("s_tmp"), "0.333333333333\n0.000000000000\n-0.000000000000\n0.000000000001\n");
  EXPECT_EQ(x[0], 0.333333333333);
  EXPECT_TRUE(same_bits(x[1], 0.0));
  EXPECT_TRUE(same_bits(x[2], -0.0));
  EXPECT_EQ(x[3], 0.000000000001);
  EXPECT_EQ(x[4], -5);
}

TEST_F(WaveletDecompose, OddLengthLeavesTheLastValueInPlace) {
  const std::vector<double> p = daubechies(2);
  const std::vector<double> q = wavelet_of(p);
  const double last = 0.12345678901234567;
  std::vector<double> x = {1, 2, 3, 4, 5, 6, last};
  ScratchFiles files;
  int r = 7;
  ASSERT_FALSE(decompose_level(files, x, r, p, q).failed());
  EXPECT_EQ(r, 3);
  EXPECT_TRUE(same_bits(x[6], last));
  // Pair 2 wraps with period 6 over x[4], x[5], x[0], x[1]; x[6] is in no
  // pair.
  double a2 = 0.0;
  a2 += p[0] * 5;
  a2 += p[1] * 6;
  a2 += p[2] * 1;
  a2 += p[3] * 2;
  EXPECT_EQ(x[2], through_text(a2));
  const std::string details = read_file("w_tmp");
  EXPECT_EQ(std::count(details.begin(), details.end(), '\n'), 3);
}

TEST_F(WaveletDecompose, LengthOneRewritesBothFilesEmpty) {
  write_file("w_tmp", "old\n");
  write_file("s_tmp", "old\n");
  const std::vector<double> p = {1, 1};
  const std::vector<double> q = wavelet_of(p);
  std::vector<double> x = {5.5};
  ScratchFiles files;
  int r = 1;
  ASSERT_FALSE(decompose_level(files, x, r, p, q).failed());
  EXPECT_EQ(r, 0);
  EXPECT_EQ(x[0], 5.5);
  EXPECT_EQ(read_file("w_tmp"), "");
  EXPECT_EQ(read_file("s_tmp"), "");
  EXPECT_TRUE(entry_exists("w_tmp"));
  EXPECT_TRUE(entry_exists("s_tmp"));

  ASSERT_FALSE(reconstruct_level(files, x, r, p, q).failed());
  EXPECT_EQ(r, 0);
  EXPECT_EQ(x[0], 5.5);
  EXPECT_EQ(read_file("r_tmp"), "");
}

// ---- Reconstruction ----

TEST_F(WaveletReconstruct, WorkedExampleDoublesTheUnnormalisedInput) {
  const std::vector<double> p = {1, 1};
  const std::vector<double> q = wavelet_of(p);
  std::vector<double> x = {3, 7, -1, -1};
  ScratchFiles files;
  int r = 2;
  ASSERT_FALSE(reconstruct_level(files, x, r, p, q).failed());
  EXPECT_EQ(r, 4);
  EXPECT_EQ(read_file("r_tmp"), "2.000000000000\n4.000000000000\n6.000000000000\n8.000000000000\n");
  EXPECT_EQ(x, (std::vector<double>{2, 4, 6, 8}));
}

// p = (1, 0, 10, 0, 100, 0) gives q = (0, -100, 0, -10, 0, -1): with one
// approximation and one detail set to 1, the outputs spell which i met them.
TEST_F(WaveletReconstruct, SixTapIndexPatterns) {
  const std::vector<double> p = {1, 0, 10, 0, 100, 0};
  const std::vector<double> q = wavelet_of(p);
  ScratchFiles files;

  // r = 2, offset 4 (the multiple of 2 not below N = 3): indices 0,1,0 for
  // j = 0 and 1,0,1 for j = 1, that is (j - i) mod 2.
  std::vector<double> x2 = {0, 1, 1, 0};
  int r = 2;
  ASSERT_FALSE(reconstruct_level(files, x2, r, p, q).failed());
  EXPECT_EQ(x2, (std::vector<double>{10, -100 - 1, 1 + 100, -10}));

  // r = 4, offset 4: indices (j - i) mod 4; approximation 1 and detail 3 set.
  std::vector<double> x4 = {0, 1, 0, 0, 0, 0, 0, 1};
  r = 4;
  ASSERT_FALSE(reconstruct_level(files, x4, r, p, q).failed());
  // j = 0: (0,3,2); j = 1: (1,0,3); j = 2: (2,1,0); j = 3: (3,2,1).
  EXPECT_EQ(x4, (std::vector<double>{0, -10, 1, -1, 10, 0, 100, -100}));
}

// ---- Hard thresholding through the engine ----

struct ThresholdCase {
  double threshold;
  const char* ratio;
  std::vector<double> result;
};

// N = 1, p = (1, 1), x = (1, 2, 3, 4): one stage leaves (3, 7, -1, -1).
TEST_F(WaveletThreshold, WorkedExampleThroughTheEngine) {
  const ThresholdCase cases[] = {
      {0, "ratio >> 0/4\n", {2, 4, 6, 8}},
      {-1, "ratio >> 0/4\n", {2, 4, 6, 8}},
      {-INF, "ratio >> 0/4\n", {2, 4, 6, 8}},
      {2, "ratio >> 2/4\n", {3, 3, 7, 7}},
      {3, "ratio >> 2/4\n", {3, 3, 7, 7}},  // a magnitude equal to the threshold survives
      {3.5, "ratio >> 3/4\n", {0, 0, 7, 7}},
      {8, "ratio >> 4/4\n", {0, 0, 0, 0}},
      {INF, "ratio >> 4/4\n", {0, 0, 0, 0}},
      {NaN, "ratio >> 4/4\n", {0, 0, 0, 0}},
  };
  const std::string table = "p 0= 1.000000000000, q-1= 1.000000000000\np 1= 1.000000000000, q 0=-1.000000000000\n";
  for (const ThresholdCase& c : cases) {
    std::vector<double> x = {1, 2, 3, 4};
    Outcome run = shrink(x, {1, 1}, 1, c.threshold);
    EXPECT_FALSE(run.failure.failed()) << c.threshold;
    EXPECT_EQ(run.out, table + c.ratio) << c.threshold;
    EXPECT_EQ(x, c.result) << c.threshold;
    for (double v : x) EXPECT_FALSE(std::signbit(v)) << c.threshold;
  }
}

TEST_F(WaveletThreshold, ThresholdAboveEveryMagnitudeOrNaNZeroesAllOfAnOddSeries) {
  for (double threshold : {1e6, NaN}) {
    std::vector<double> x = {1, -2, 3, -4, 5, -6, 7};
    Outcome run = shrink(x, daubechies(2), 1, threshold);
    ASSERT_FALSE(run.failure.failed());
    EXPECT_NE(run.out.find("ratio >> 7/7\n"), std::string::npos) << threshold;
    for (double v : x) EXPECT_TRUE(same_bits(v, 0.0)) << threshold;
  }
}

// ---- The whole engine ----

TEST_F(WaveletEngine, TwoLevelsOfTheWorkedExample) {
  std::vector<double> x = {1, 2, 3, 4};
  Outcome run = shrink(x, {1, 1}, 2, 0);
  ASSERT_FALSE(run.failure.failed());
  // (10, -4, -1, -1): r = 1 gives (6, 14), twice (3, 7) since this p is not
  // normalised; r = 2 then adds and subtracts the level-1 details.
  EXPECT_EQ(x, (std::vector<double>{5, 7, 13, 15}));
  EXPECT_TRUE(entries().empty());
}

struct ShapeCase {
  int n;
  int order;
  int levels;
};

// Block and single-pair paths, wrapping indices, offsets N > r, odd n, and
// the largest filter, all against the plain formulas bit for bit.
TEST_F(WaveletEngine, MatchesTheFormulasTermByTerm) {
  const ShapeCase cases[] = {
      {64, 1, 6},  {64, 2, 6},  {64, 3, 6},   {37, 4, 2},    {7, 2, 1},    {5, 100, 2}, {1, 2, 1},
      {2, 3, 1},   {96, 8, 5},  {100, 10, 2}, {1536, 5, 9},  {1024, 100, 3}, {1000, 7, 3},
  };
  for (const ShapeCase& c : cases) {
    std::vector<double> p = series(2 * c.order, 100 + c.order, 1.0);
    std::vector<double> x = series(c.n, 7 * c.n + c.order, 1.0);
    std::vector<double> expected = x;
    reference_shrink(expected, p, c.levels, 0.25);
    Outcome run = shrink(x, p, c.levels, 0.25);
    ASSERT_FALSE(run.failure.failed()) << run.failure.file;
    for (int i = 0; i < c.n; ++i) {
      ASSERT_TRUE(same_bits(x[ix(i)], expected[ix(i)]))
          << "n=" << c.n << " N=" << c.order << " L=" << c.levels << " i=" << i << ": " << x[ix(i)] << " vs "
          << expected[ix(i)];
    }
    EXPECT_TRUE(entries().empty());
  }
}

// samples[n..] is neither written nor read: a series followed by sentinels
// gives the same bits as the series alone, and the sentinels stay.
TEST_F(WaveletEngine, NeverTouchesSamplesBeyondN) {
  constexpr int TAIL = 300;
  const double sentinels[] = {NaN, -INF, 7777.125, -0.0, 1e300};
  for (int n : {1, 2, 3, 7, 8, 37, 64, 96, 100, 1000, 1536}) {
    for (int order : {1, 2, 3, 10, 100}) {
      const std::vector<double> p = daubechies(order);
      for (int levels : {1, level_limit(n)}) {
        const std::vector<double> input = series(n, 5 * n + order, 2.0);
        std::vector<double> alone = input;
        ASSERT_FALSE(shrink(alone, p, levels, 0.5).failure.failed());

        std::vector<double> padded = input;
        for (int k = 0; k < TAIL; ++k) padded.push_back(sentinels[k % 5]);
        std::ostringstream out;
        ASSERT_FALSE(wavelet_shrink(padded, n, p, 2 * order, levels, 0.5, out).failed());
        for (int i = 0; i < n; ++i) {
          ASSERT_TRUE(same_bits(padded[ix(i)], alone[ix(i)])) << "n=" << n << " N=" << order << " L=" << levels << " i=" << i;
        }
        for (int k = 0; k < TAIL; ++k) {
          ASSERT_TRUE(same_bits(padded[ix(n + k)], sentinels[k % 5]))
              << "n=" << n << " N=" << order << " L=" << levels << " samples[n+" << k << "]";
        }
      }
    }
  }
  EXPECT_TRUE(entries().empty());
}

TEST_F(WaveletEngine, OddLengthWithTheTwoTapFilterComesBack) {
  std::vector<double> input = {0.3, -1.25, 2.5, 3.75, -4.125, 5.0625, 0.12345678901234567};
  std::vector<double> x = input;
  Outcome run = shrink(x, daubechies(1), 1, 0);
  ASSERT_FALSE(run.failure.failed());
  EXPECT_NE(run.out.find("ratio >> 0/7\n"), std::string::npos);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(x[i], input[i], 2e-12) << i;
  EXPECT_TRUE(same_bits(x[6], input[6]));
}

TEST_F(WaveletEngine, OddLengthWithFourTapsComesBackWhole) {
  std::vector<double> input = {0.3, -1.25, 2.5, 3.75, -4.125, 5.0625, 0.12345678901234567};
  std::vector<double> x = input;
  Outcome run = shrink(x, daubechies(2), 1, 0);
  ASSERT_FALSE(run.failure.failed());
  // The decomposition pairs x[0..5] with period 6, as the reconstruction
  // wraps; x[6] stays out of both.
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(x[i], input[i], 2e-12) << i;
  EXPECT_TRUE(same_bits(x[6], input[6]));
}

TEST_F(WaveletEngine, SingleValue) {
  std::vector<double> x = {0.12345678901234567};
  Outcome run = shrink(x, daubechies(3), 1, 0);
  ASSERT_FALSE(run.failure.failed());
  EXPECT_NE(run.out.find("ratio >> 0/1\n"), std::string::npos);
  EXPECT_TRUE(same_bits(x[0], 0.12345678901234567));
  EXPECT_TRUE(entries().empty());

  run = shrink(x, daubechies(3), 1, 1);
  EXPECT_NE(run.out.find("ratio >> 1/1\n"), std::string::npos);
  EXPECT_TRUE(same_bits(x[0], 0.0));
}

TEST_F(WaveletEngine, ScratchFilesFoundBeforeAreOverwrittenAndGoneAfter) {
  std::string junk;
  for (int i = 0; i < 5000; ++i) junk += "123456.000000000000\n";
  for (const char* name : {"w_tmp", "s_tmp", "r_tmp"}) write_file(name, junk);
  std::vector<double> x = {1, 2, 3, 4};
  Outcome run = shrink(x, {1, 1}, 1, 0);
  ASSERT_FALSE(run.failure.failed());
  EXPECT_EQ(x, (std::vector<double>{2, 4, 6, 8}));
  EXPECT_TRUE(entries().empty());
}

TEST_F(WaveletEngine, InfinitiesAndNaNPassTheScratchFiles) {
  const std::vector<double> p = {1, 1};
  const std::vector<double> q = wavelet_of(p);
  {
    std::vector<double> x = {1, INF, 3, 4};
    ScratchFiles files;
    int r = 4;
    ASSERT_FALSE(decompose_level(files, x, r, p, q).failed());
    EXPECT_EQ(read_file("w_tmp"), "-inf\n-1.000000000000\n");
    EXPECT_EQ(read_file("s_tmp"), "inf\n7.000000000000\n");
    EXPECT_EQ(x, (std::vector<double>{INF, 7, -INF, -1}));
    // The stage alone does not remove its files: without this, their names
    // would stay among those a later signal removes in this process.
    remove_made_scratch(files);
  }
  {
    // inf + -inf = NaN, inf - -inf = inf: both come back through "r_tmp".
    std::vector<double> x = {1, INF, 3, 4};
    Outcome run = shrink(x, p, 1, 0);
    ASSERT_FALSE(run.failure.failed());
    EXPECT_NE(run.out.find("ratio >> 0/4\n"), std::string::npos);
    EXPECT_TRUE(std::isnan(x[0]));
    EXPECT_EQ(x[1], INF);
    EXPECT_EQ(x[2], 6);
    EXPECT_EQ(x[3], 8);
  }
  {
    // A NaN coefficient has no magnitude at least 0: zeroed and counted.
    std::vector<double> x = {NaN, 2, 3, 4, -INF};
    Outcome run = shrink(x, p, 1, 0);
    ASSERT_FALSE(run.failure.failed());
    EXPECT_NE(run.out.find("ratio >> 2/5\n"), std::string::npos);
    EXPECT_EQ(x, (std::vector<double>{0, 0, 6, 8, -INF}));
  }
}

// ---- Orthonormal filters reconstruct the input ----

struct RoundTripCase {
  int order;
  int n;
  int levels;
};

TEST_F(WaveletRoundTrip, OrthonormalDaubechiesFiltersGiveTheInputBack) {
  // Every reconstruction stage has an offset that is a multiple of r, so
  // each one is the transpose of its decomposition stage.
  const RoundTripCase cases[] = {
      {1, 64, 6}, {2, 64, 6},   {2, 96, 5},    {3, 64, 4},    {3, 1000, 3},
      {4, 64, 6}, {4, 1536, 8}, {10, 128, 3},  {10, 160, 5},  // r = 5: offset 10
  };
  for (const RoundTripCase& c : cases) {
    const std::vector<double> p = daubechies(c.order);
    ASSERT_LT(orthonormality_defect(p), 1e-15) << c.order;
    const double scale = 10;
    const std::vector<double> input = series(c.n, 31 * c.n + c.order, scale);
    std::vector<double> x = input;
    Outcome run = shrink(x, p, c.levels, 0);
    ASSERT_FALSE(run.failure.failed());
    EXPECT_NE(run.out.find("ratio >> 0/" + std::to_string(c.n) + "\n"), std::string::npos);
    double worst = 0;
    for (std::size_t i = 0; i < x.size(); ++i) worst = std::max(worst, std::fabs(x[i] - input[i]));
    // Each stage rounds to a multiple of 1e-12; the orthonormal stages carry
    // those errors on without growing them.
    EXPECT_LE(worst, 2 * c.levels * 1e-12) << "N=" << c.order << " n=" << c.n << " L=" << c.levels;
    EXPECT_GT(worst, 0) << "the values did not pass the twelve-decimal text";
  }
}

// The value a scratch file gives back for v, without the text: "%.12lf"
// writes D, the exact v * 10^12 rounded to an integer (ties to even), and
// reading the text back gives the double nearest to D / 10^12, which the
// IEEE division of D by the exact 1e12 gives too while D fits 53 bits. fma
// yields the rounding error of v * 1e12, so D is rounded from the exact
// product.
TEST_F(WaveletRoundTrip, InMemoryLevelsAreTheEngineBitForBit) {
  for (int order : {1, 3, 20, 100}) {
    const std::vector<double> p = daubechies(order);
    const std::vector<double> q = wavelet_of(p);
    for (int n : {64, 1000, 7}) {
      const int levels = level_limit(n);
      const std::vector<double> input = series(n, 3 * n + order, 10);
      std::vector<double> engine = input;
      ASSERT_FALSE(shrink(engine, p, levels, 0).failure.failed());
      std::vector<double> x = input, a(ix(n)), d(ix(n)), out(ix(n));
      int r = n;
      for (int s = 0; s < levels; ++s) decompose_rounded(x, r, p, q, a, d);
      for (int s = 0; s < levels; ++s) reconstruct_rounded(x, r, p, q, out);
      for (std::size_t i = 0; i < x.size(); ++i) {
        ASSERT_TRUE(same_bits(x[i], engine[i])) << "N=" << order << " n=" << n << " i=" << i;
      }
    }
  }
}

// Every order of the table, every level the dialogue accepts, threshold 0:
// each reconstruction stage is the transpose of its decomposition stage,
// which the orthonormal filters make its inverse, so the series comes back
// but for the twelve-decimal text of each stage (at most 0.5e-12 a value,
// carried on by the orthogonal stages). Each stage here is the engine's
// stage with its outputs rounded like the scratch files; the test above
// shows that this is the engine bit for bit.
//
// With odd n the first stage pairs x[0..n-2] with period n-1, the period
// of the reconstruction, and neither reads nor writes x[n-1]: the first n-1
// values come back like an even series, x[n-1] bit for bit.
class WaveletRoundTripAllOrders : public ::testing::TestWithParam<int> {};

TEST_P(WaveletRoundTripAllOrders, EverySeriesComesBack) {
  const int n = GetParam();
  const bool odd = n % 2 != 0;
  const int top = level_limit(n);
  std::vector<double> x(ix(n)), a(ix(n)), d(ix(n)), out(ix(n));
  std::vector<std::vector<double>> after(ix(top + 1));
  double worst = 0;
  for (int order = 1; order <= MAX_N; ++order) {
    const std::vector<double> p = daubechies(order);
    const std::vector<double> q = wavelet_of(p);
    const std::vector<double> input = series(n, 1000003LL * n + order, 10);
    // The decomposition once, keeping the series after every stage.
    x = input;
    int r = n;
    for (int s = 1; s <= top; ++s) {
      decompose_rounded(x, r, p, q, a, d);
      after[ix(s)] = x;
    }
    for (int levels = 1; levels <= top; ++levels) {
      x = after[ix(levels)];
      r = n >> levels;
      for (int s = 0; s < levels; ++s) reconstruct_rounded(x, r, p, q, out);
      const double bound = levels * 2e-12;
      const int checked = odd ? n - 1 : n;
      if (odd) {
        ASSERT_TRUE(same_bits(x[ix(n - 1)], input[ix(n - 1)])) << "N=" << order << " L=" << levels;
      }
      double error = 0;
      for (int i = 0; i < checked; ++i) error = std::max(error, std::fabs(x[ix(i)] - input[ix(i)]));
      worst = std::max(worst, error);
      ASSERT_LE(error, bound) << "N=" << order << " n=" << n << " L=" << levels;
    }
  }
  char worst_text[32];
  std::snprintf(worst_text, sizeof worst_text, "%.3g", worst);
  RecordProperty("worst_error", worst_text);
}

INSTANTIATE_TEST_SUITE_P(Lengths, WaveletRoundTripAllOrders,
                         ::testing::Values(32768, 2048, 1536, 1000, 64, 8, 7, 5));

// Where the older offset rule (c = N whenever N > r) already gave a multiple
// of r at every stage, the engine's results are the same bits as under that
// rule; where it did not, they differ.
TEST_F(WaveletRoundTrip, SameBitsWhereTheOlderOffsetWasAMultipleOfR) {
  int same = 0;
  int mended = 0;
  for (int n : {1, 2, 5, 7, 64, 96, 1536}) {
    for (int order : {1, 2, 3, 4, 5, 6, 8, 12, 16, 24, 32, 48, 64, 96, 100}) {
      const std::vector<double> p = daubechies(order);
      for (int levels = 1; levels <= level_limit(n); ++levels) {
        bool multiple = true;
        for (int s = levels, r = n >> levels; s >= 1; --s, r *= 2) {
          if (r > 0 && order > r && order % r != 0) multiple = false;
        }
        const std::vector<double> input = series(n, 11 * n + order, 10);
        std::vector<double> engine = input;
        ASSERT_FALSE(shrink(engine, p, levels, 0.5).failure.failed());
        std::vector<double> old_rule = input;
        reference_shrink(old_rule, p, levels, 0.5, OffsetRule::old_n_above_r);
        bool identical = true;
        for (std::size_t i = 0; i < engine.size(); ++i) identical = identical && same_bits(engine[i], old_rule[i]);
        EXPECT_EQ(identical, multiple) << "n=" << n << " N=" << order << " L=" << levels;
        ++(multiple ? same : mended);
      }
    }
  }
  EXPECT_GT(same, 0);
  EXPECT_GT(mended, 0);
}

// ---- Two engines in one directory ----

// Holds the exclusive lock on the working directory, as another engine would.
struct DirectoryLock {
  int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DirectoryLock() { EXPECT_EQ(::flock(fd, LOCK_EX), 0) << std::strerror(errno); }
  ~DirectoryLock() { release(); }
  void release() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

TEST_F(WaveletLock, WaitsWhileTheDirectoryIsLocked) {
  DirectoryLock other;
  std::vector<double> x = {1, 2, 3, 4};
  std::atomic<bool> done{false};
  Outcome run;
  std::thread engine([&] {
    run = shrink(x, {1, 1}, 1, 0);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(done.load());
  EXPECT_FALSE(entry_exists("w_tmp"));
  other.release();
  engine.join();
  EXPECT_FALSE(run.failure.failed());
  EXPECT_EQ(x, (std::vector<double>{2, 4, 6, 8}));
  EXPECT_TRUE(entries().empty());
}

TEST_F(WaveletLock, TwoEnginesAtOnceBothGetTheirOwnResults) {
  const std::vector<double> p = daubechies(4);
  std::vector<double> expected[2];
  std::vector<double> x[2];
  for (int k = 0; k < 2; ++k) {
    x[k] = series(8192, 11 + k, 5.0);
    expected[k] = x[k];
    ASSERT_FALSE(shrink(expected[k], p, 6, 0.5).failure.failed());
  }
  Outcome run[2];
  std::thread first([&] { run[0] = shrink(x[0], p, 6, 0.5); });
  std::thread second([&] { run[1] = shrink(x[1], p, 6, 0.5); });
  first.join();
  second.join();
  for (int k = 0; k < 2; ++k) {
    EXPECT_FALSE(run[k].failure.failed()) << run[k].failure.file;
    EXPECT_TRUE(x[k] == expected[k]) << k;
  }
  EXPECT_TRUE(entries().empty());
}

TEST_F(WaveletLock, RunsWithoutTheLockWhenTheDirectoryCannotBeOpened) {
  // Write and search permission but no read permission: open(".") fails.
  // Root passes every permission check, so the engine runs as nobody then.
  ASSERT_EQ(::chmod(".", 0333), 0);
  const bool as_root = ::geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(::seteuid(65534), 0) << std::strerror(errno);
  }
  const int probe = ::open(".", O_RDONLY | O_DIRECTORY);
  const bool unreadable = probe < 0;
  if (probe >= 0) ::close(probe);
  std::vector<double> x = {1, 2, 3, 4};
  Outcome run = shrink(x, {1, 1}, 1, 0);
  if (as_root) {
    ASSERT_EQ(::seteuid(0), 0);
  }
  ::chmod(".", 0700);
  ASSERT_TRUE(unreadable);
  EXPECT_FALSE(run.failure.failed()) << run.failure.file << ": " << reason(run.failure.error);
  EXPECT_EQ(x, (std::vector<double>{2, 4, 6, 8}));
  EXPECT_TRUE(entries().empty());
}

}  // namespace
}  // namespace dorvenk
