// The run log never holds the run up for long: a record waits a bounded
// time for another process's lock on the log, or for a FIFO's reader to
// take it, and then is given up with the reason.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "report/run_log.hpp"
#include "test_support.hpp"

namespace dorvenk {
namespace {

using RunLogWait = test_support::InTempDir;

constexpr int SHORT_LIMIT_MS = 300;
const std::string EARLIER = "12:0:0\nInputfile [ earlier.txt ]\n\n";

void note_wait(void* context, int limit_seconds) { static_cast<std::vector<int>*>(context)->push_back(limit_seconds); }

RunLog begun_record() {
  RunLog log = run_log_begin("a.txt", 3, 1.0, 1.0, 1);
  run_log_hard_threshold(log, 0.5);
  return log;
}

// Another process holds the log's lock: the record is given up whole when
// the lock stays taken past the limit, and written when it is freed in time.
// A wait longer than a run's own append is told once, with the limit.
TEST_F(RunLogWait, LockHeldByAnotherProcess) {
  struct Case {
    int release_after_ms;  // -1: never
    int limit_ms;
    bool written;
    std::vector<int> notes;
  };
  const Case cases[] = {
      {-1, RUN_LOG_NOTE_AFTER_MS + SHORT_LIMIT_MS, false, {1}},
      {RUN_LOG_NOTE_AFTER_MS + 300, RUN_LOG_WAIT_MS, true, {RUN_LOG_WAIT_MS / 1000}},
      // As long as another run's append takes: no note.
      {50, RUN_LOG_WAIT_MS, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.release_after_ms);
    test_support::write_file(RUN_LOG_NAME, EARLIER);
    // flock() locks belong to the open file: a second open stands for the
    // other process.
    const int other = ::open(RUN_LOG_NAME, O_WRONLY | O_APPEND);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    std::thread release([&] {
      if (c.release_after_ms < 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(c.release_after_ms));
      ::close(other);
    });
    RunLog log = begun_record();
    ASSERT_TRUE(run_log_opened(log));
    std::vector<int> notes;
    const bool written = run_log_end(log, 1, "a-dN.txt", RunLogWaitNote{&notes, note_wait}, c.limit_ms);
    release.join();
    if (c.release_after_ms < 0) ::close(other);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(notes, c.notes);
    const std::string now = test_support::read_file(RUN_LOG_NAME);
    if (c.written) {
      EXPECT_TRUE(now.starts_with(EARLIER) && now.ends_with("Outputfile[ a-dN.txt ]\n\n")) << now;
    } else {
      EXPECT_EQ(run_log_error(log), LOCKED_BY_OTHER);
      EXPECT_EQ(log.left, RecordLeft::nothing);
      EXPECT_EQ(now, EARLIER);
    }
    ::unlink(RUN_LOG_NAME);
  }
}

// A FIFO: without a reader the log does not open (and the open does not
// wait); with a reader that takes nothing and a full pipe, the record is
// given up after the limit; with room in the pipe, the reader gets it.
TEST_F(RunLogWait, FifoNeverBlocksTheRun) {
  ASSERT_EQ(::mkfifo(RUN_LOG_NAME, 0600), 0);
  {
    RunLog log = begun_record();
    EXPECT_FALSE(run_log_opened(log));
    EXPECT_EQ(run_log_error(log), FIFO_WITHOUT_READER);
    EXPECT_FALSE(run_log_end(log, 1, "a-dN.txt"));
  }
  const int reader = ::open(RUN_LOG_NAME, O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    RunLog log = begun_record();
    ASSERT_TRUE(run_log_opened(log));
    ASSERT_TRUE(run_log_end(log, 1, "a-dN.txt"));
    char got[4096];
    const ssize_t n = ::read(reader, got, sizeof got);
    ASSERT_GT(n, 0);
    EXPECT_TRUE(std::string(got, static_cast<std::size_t>(n)).ends_with("Outputfile[ a-dN.txt ]\n\n"));
  }
  {
    // Fill the pipe from another writer until it takes no more.
    const int filler = ::open(RUN_LOG_NAME, O_WRONLY | O_NONBLOCK);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'x');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    RunLog log = begun_record();
    ASSERT_TRUE(run_log_opened(log));
    EXPECT_FALSE(run_log_end(log, 1, "a-dN.txt", {}, SHORT_LIMIT_MS));
    EXPECT_EQ(run_log_error(log), READER_STOPPED);
    EXPECT_EQ(log.left, RecordLeft::nothing);
    ::close(filler);
  }
  ::close(reader);
}

}  // namespace
}  // namespace dorvenk
