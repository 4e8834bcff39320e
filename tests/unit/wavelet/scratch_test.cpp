// The scratch store: the twelve-decimal text of every stored value, scratch
// files that cannot be used (failures named, nothing left, never written
// through a link or a pipe, a full disk half way), and the lines read back.
#include "engine_fixture.hpp"

namespace dorvenk {
namespace {

using namespace engine_test;

// ---- The scratch text ----

TEST(WaveletScratchRound, EqualsTheTextBitForBit) {
  test_support::Random rng{42};
  for (int i = 0; i < 200000; ++i) {
    // Uniform in [-1, 1), scaled by 2^-16 to 2^14.
    const double unit = 2 * rng.next_uniform() - 1;
    const double v = std::ldexp(unit, static_cast<int>(rng.next_u64() % 31) - 16);
    ASSERT_TRUE(same_bits(scratch_round(v), through_text(v))) << v;
  }
  // Halves of 1e-12 that are exact in binary and sit near their neighbours.
  for (double v : {0.5e-12, -0.5e-12, 2.5, 0.0000000000015, 1.0000000000005, -0.0, 4095.9999999999995}) {
    EXPECT_TRUE(same_bits(scratch_round(v), through_text(v))) << v;
  }
}

// ---- Scratch files that cannot be used ----

struct FailureCase {
  const char* name;  // a directory of that name is in the way
  int error;
  bool ratio_printed;
};

TEST_F(WaveletScratchFailure, StopsNamesTheFileAndLeavesNothingOfItsOwn) {
  const FailureCase cases[] = {
      {"w_tmp", EISDIR, false},
      {"s_tmp", EISDIR, false},
      {"r_tmp", EISDIR, true},
  };
  const std::vector<double> p = daubechies(2);
  for (const FailureCase& c : cases) {
    ASSERT_EQ(::mkdir(c.name, 0777), 0);
    std::vector<double> x = series(64, 5, 1.0);
    Outcome run = shrink(x, p, 2, 0);
    EXPECT_EQ(run.failure.file, c.name);
    EXPECT_EQ(run.failure.error, c.error) << c.name << ": " << reason(run.failure.error);
    // The coefficient table, the ratio line once the thresholding was
    // reached, and no message of the engine's own.
    EXPECT_EQ(run.out, table_of(p) + (c.ratio_printed ? "ratio >> 0/64\n" : "")) << c.name;
    EXPECT_TRUE(directory_lock_is_free()) << c.name;
    EXPECT_EQ(entries(), std::set<std::string>{c.name}) << c.name;
    fs::remove(c.name);
  }
}

TEST_F(WaveletScratchFailure, ShortOrGarbledReadBackIsAnError) {
  double values[2];
  std::string text;
  write_file("s_tmp", "1.000000000000\n");  // one value of two
  FileFailure short_file = read_back(text, "s_tmp", values);
  EXPECT_EQ(short_file.file, "s_tmp");
  EXPECT_EQ(short_file.error, EIO);
  write_file("s_tmp", "");
  EXPECT_EQ(read_back(text, "s_tmp", values).error, EIO);
  EXPECT_EQ(read_back(text, "gone", values).error, ENOENT);
}

// The values of a stage come back from the file itself, through the open
// descriptor, as exactly the bytes the stage wrote: a file that someone
// shortened, lengthened or spoilt between the stage's end and its read-back
// fails it with the read-back error; one whose digits were changed in place
// gives the changed values, as they are what the file holds.
TEST_F(WaveletScratchFailure, ReadBackTakesExactlyTheBytesTheStageWrote) {
  const std::string written = "1.500000000000\n-2.250000000000\n3.000000000000\n-0.000000000000\n";
  const struct {
    const char* change;
    std::string text;  // the file's content at the read-back
    bool fails;
    double first;  // the first value read back when it does not fail
  } cases[] = {
      {"none", written, false, 1.5},
      {"a digit changed in place", "7" + written.substr(1), false, 7.5},
      {"the last line cut off", written.substr(0, written.size() - 15), true, 0},
      {"cut inside a line", written.substr(0, written.size() - 3), true, 0},
      {"emptied", "", true, 0},
      {"a line more", written + "4.000000000000\n", true, 0},
      {"one byte more", written + "\n", true, 0},
      {"a letter for a digit", written.substr(0, 16) + "x" + written.substr(17), true, 0},
  };
  for (const auto& c : cases) {
    ScratchFiles files;
    ASSERT_TRUE(open_scratch(files.r, R_TMP, files.made_r)) << c.change;
    const double y0[] = {1.5, 3.0};
    const double y1[] = {-2.25, -0.0};
    const StageSink sink = reconstruction_sink(files);
    ASSERT_TRUE(sink.take(sink.context, y0, y1, 2)) << c.change;
    ASSERT_TRUE(finish_scratch(files.r)) << c.change;
    ASSERT_EQ(read_file("r_tmp"), written) << c.change;
    if (c.text != written) {
      // Another program rewrites the file by its name, in place.
      const int fd = ::open("r_tmp", O_WRONLY | O_TRUNC | O_CLOEXEC);
      ASSERT_GE(fd, 0) << c.change;
      ASSERT_EQ(::write(fd, c.text.data(), c.text.size()), static_cast<ssize_t>(c.text.size())) << c.change;
      ::close(fd);
    }
    double values[4] = {};
    const FileFailure f = read_back(files.r, files.text, R_TMP, values);
    if (c.fails) {
      EXPECT_EQ(f.file, "r_tmp") << c.change;
      EXPECT_EQ(f.error, EIO) << c.change << ": " << reason(f.error);
    } else {
      EXPECT_FALSE(f.failed()) << c.change << ": " << reason(f.error);
      EXPECT_EQ(values[0], c.first) << c.change;
      EXPECT_EQ(values[1], -2.25) << c.change;
      EXPECT_TRUE(same_bits(values[3], -0.0)) << c.change;
    }
    remove_made_scratch(files);
  }
}

// A scratch file this call made is among the files a signal removes, and
// no longer once the call removed it itself.
TEST_F(WaveletScratchFailure, MadeScratchFilesAreRemovedAtASignal) {
  ScratchFiles files;
  ASSERT_TRUE(open_scratch(files.w, W_TMP, files.made_w));
  ASSERT_TRUE(close_scratch(files.w));
  ASSERT_TRUE(entry_exists("w_tmp"));
  remove_remembered_files();  // what the handler of an ending signal does
  EXPECT_TRUE(entries().empty());
  remove_made_scratch(files);
  write_file("w_tmp", "a file made after the run\n");
  remove_remembered_files();
  EXPECT_TRUE(entry_exists("w_tmp"));
}

// ---- Names of scratch files that hold something else ----

enum class InTheWay { symlink_to_user_file, symlink_to_device, dangling_symlink, hard_link, fifo };

// A scratch name that is a link, another name of a user's file or a pipe is
// taken away and replaced by the engine's own file: the user's file keeps
// its content, the run gives the same result as in an empty directory, and
// afterwards the name is gone like every scratch file.
TEST_F(WaveletScratchFailure, LinksAndPipesAreReplacedNeverWrittenThrough) {
  const struct {
    const char* name;
    InTheWay kind;
  } cases[] = {
      {"w_tmp", InTheWay::symlink_to_user_file}, {"s_tmp", InTheWay::symlink_to_user_file},
      {"r_tmp", InTheWay::symlink_to_user_file}, {"w_tmp", InTheWay::symlink_to_device},
      {"r_tmp", InTheWay::dangling_symlink},     {"w_tmp", InTheWay::hard_link},
      {"r_tmp", InTheWay::hard_link},            {"s_tmp", InTheWay::fifo},
  };
  const std::vector<double> p = daubechies(2);
  std::vector<double> expected = series(64, 5, 1.0);
  ASSERT_FALSE(shrink(expected, p, 2, 0.3).failure.failed());
  const std::string user_text = "the user's own file\n";
  for (const auto& c : cases) {
    write_file("user.txt", user_text);
    switch (c.kind) {
      case InTheWay::symlink_to_user_file: fs::create_symlink("user.txt", c.name); break;
      case InTheWay::symlink_to_device: fs::create_symlink("/dev/full", c.name); break;
      case InTheWay::dangling_symlink: fs::create_symlink("made_by_link.txt", c.name); break;
      case InTheWay::hard_link: fs::create_hard_link("user.txt", c.name); break;
      case InTheWay::fifo: ASSERT_EQ(::mkfifo(c.name, 0666), 0) << std::strerror(errno); break;
    }
    std::vector<double> x = series(64, 5, 1.0);
    Outcome run = shrink(x, p, 2, 0.3);
    EXPECT_FALSE(run.failure.failed()) << c.name << ": " << run.failure.file << " " << reason(run.failure.error);
    EXPECT_EQ(x, expected) << c.name;
    EXPECT_EQ(read_file("user.txt"), user_text) << c.name;
    EXPECT_EQ(entries(), std::set<std::string>{"user.txt"}) << c.name;
    EXPECT_TRUE(directory_lock_is_free()) << c.name;
    fs::remove("user.txt");
  }
}

struct FullDiskCase {
  const char* name;   // the scratch file that meets the limit
  rlim_t limit;       // largest file size allowed, in bytes
  int order;
  int levels;
  bool constant;      // a constant series: details "0.000000000000", approximations of 20 bytes
  bool ratio_printed;
};

// The disk fills in the middle of a scratch file: the file size limit lets
// the first writes through and fails the one that crosses it (EFBIG, with
// SIGXFSZ ignored). The engine names the file, and on its way out drops the
// directory lock and removes every scratch file it made. It runs in a child
// process, since the limit holds for a whole process; the child checks the
// lock while it still lives and reports by its exit status.
TEST_F(WaveletScratchFailure, ADiskFullHalfWayReleasesTheLockAndLeavesNothing) {
  const FullDiskCase cases[] = {
      // n = 32768: "s_tmp" of the first stage takes 16384 * 20 bytes and
      // reaches the limit first; "w_tmp" takes 16384 * 15.
      {"s_tmp", 200000, 1, 3, true, false},
      // Values below 20 in magnitude: the first stage's files take under
      // 300000 bytes each, the last "r_tmp" over 500000.
      {"r_tmp", 400000, 4, 2, false, true},
  };
  enum : int { WRONG_FILE = 1, WRONG_ERROR = 2, LOCK_HELD = 4, FILES_LEFT = 8, WRONG_OUTPUT = 16 };
  for (const FullDiskCase& c : cases) {
    const std::vector<double> p = daubechies(c.order);
    std::vector<double> x = c.constant ? std::vector<double>(32768, 123456.123456) : series(32768, 9, 10.0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{c.limit, c.limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(100);
      Outcome run = shrink(x, p, c.levels, 0);
      int result = 0;
      if (run.failure.file != c.name) result |= WRONG_FILE;
      if (run.failure.error != EFBIG) result |= WRONG_ERROR;
      if (!directory_lock_is_free()) result |= LOCK_HELD;
      if (!entries().empty()) result |= FILES_LEFT;
      if (run.out != table_of(p) + (c.ratio_printed ? "ratio >> 0/32768\n" : "")) result |= WRONG_OUTPUT;
      ::_exit(result);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << c.name << ": status " << status;
    const int result = WEXITSTATUS(status);
    ASSERT_NE(result, 100) << "setrlimit failed";
    EXPECT_FALSE(result & WRONG_FILE) << c.name << " was not the file named";
    EXPECT_FALSE(result & WRONG_ERROR) << c.name << ": not EFBIG";
    EXPECT_FALSE(result & LOCK_HELD) << c.name << ": the directory lock outlived the engine";
    EXPECT_FALSE(result & FILES_LEFT) << c.name << ": scratch files left behind";
    EXPECT_FALSE(result & WRONG_OUTPUT) << c.name << ": unexpected console output";
    EXPECT_TRUE(entries().empty()) << c.name;
  }
}

TEST_F(WaveletScratchFailure, ParsesExactlyTheLinesWritten) {
  double values[4];
  ASSERT_TRUE(parse_scratch_values("1.500000000000\n-inf\nnan\n-0.000000000000\n", values));
  EXPECT_EQ(values[0], 1.5);
  EXPECT_EQ(values[1], -INF);
  EXPECT_TRUE(std::isnan(values[2]));
  EXPECT_TRUE(same_bits(values[3], -0.0));

  const char* bad[] = {
      "1.0\n2.0\n3.0\n",            // fewer values
      "1.0\n2.0\n3.0\n4.0\n5.0\n",  // more text than was written
      "1.0\n2.0\n3.0\n4.0",         // last line cut
      "1.0\n2.0\nx\n4.0\n",         // not a number
      "1.0\n2.0 \n3.0\n4.0\n",      // stray text after a number
      "",
  };
  for (const char* text : bad) EXPECT_FALSE(parse_scratch_values(text, values)) << text;
  EXPECT_TRUE(parse_scratch_values("", std::span<double>()));
}

}  // namespace
}  // namespace dorvenk
