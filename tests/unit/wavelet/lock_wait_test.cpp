// The engine's lock on the working directory: a run that finds it held by
// another says so at once, again after a long wait, and takes the lock
// once it is free.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "test_support.hpp"
#include "wavelet/shrink_internal.hpp"

namespace dorvenk {
namespace {

using LockWait = test_support::InTempDir;

void note_wait(void* context, int seconds_waited) {
  static_cast<std::vector<int>*>(context)->push_back(seconds_waited);
}

TEST_F(LockWait, FreeLockIsTakenWithoutANote) {
  std::vector<int> notes;
  DirectoryLock lock = lock_working_directory(LockWaitNotes{&notes, note_wait}, 100);
  ASSERT_TRUE(lock.held());
  EXPECT_TRUE(notes.empty());
  unlock_working_directory(lock);
}

TEST_F(LockWait, HeldLockIsNotedOnceAndAgainAfterTheLimit) {
  struct Case {
    int held_ms;
    int note_again_ms;
    std::size_t notes;
  };
  // Held shorter than the limit: one note; longer: a second one, never more.
  for (const Case& c : {Case{300, 5000, 1}, Case{1500, 300, 2}}) {
    SCOPED_TRACE(c.held_ms);
    // flock() locks belong to the open file, so a second open of the
    // directory stands for the other run.
    const int other = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    std::thread release([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(c.held_ms));
      ::close(other);
    });
    std::vector<int> notes;
    DirectoryLock lock = lock_working_directory(LockWaitNotes{&notes, note_wait}, c.note_again_ms);
    release.join();
    ASSERT_TRUE(lock.held());
    ASSERT_EQ(notes.size(), c.notes);
    EXPECT_EQ(notes[0], 0);
    unlock_working_directory(lock);
  }
}

TEST_F(LockWait, NoListenerStillWaitsForTheLock) {
  const int other = ::open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::close(other);
  });
  DirectoryLock lock = lock_working_directory(LockWaitNotes{}, 50);
  release.join();
  ASSERT_TRUE(lock.held());
  // The lock is now this run's: another open of the directory cannot take it.
  const int third = ::open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(third, 0);
  EXPECT_NE(::flock(third, LOCK_EX | LOCK_NB), 0);
  ::close(third);
  unlock_working_directory(lock);
}

// The lock file is the run's own regular file, made when missing (a stale
// one that a killed run left is taken as it is), never followed when it is
// a link, and gone once the lock is dropped.
TEST_F(LockWait, LockFileIsTheRunsOwnAndLeftBehindNever) {
  enum class Before { nothing, stale_file, link_to_user_file, fifo };
  for (Before before : {Before::nothing, Before::stale_file, Before::link_to_user_file, Before::fifo}) {
    SCOPED_TRACE(static_cast<int>(before));
    test_support::write_file("user.txt", "the user's own file\n");
    if (before == Before::stale_file) test_support::write_file(LOCK_FILE_NAME, "");
    if (before == Before::link_to_user_file) {
      ASSERT_EQ(::symlink("user.txt", LOCK_FILE_NAME), 0);
    }
    if (before == Before::fifo) {
      ASSERT_EQ(::mkfifo(LOCK_FILE_NAME, 0600), 0);
    }
    DirectoryLock lock = lock_working_directory(LockWaitNotes{}, 100);
    ASSERT_TRUE(lock.held());
    struct stat info;
    ASSERT_EQ(::lstat(LOCK_FILE_NAME, &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // Another run's try finds the lock taken.
    const int other = ::open(LOCK_FILE_NAME, O_RDONLY);
    ASSERT_GE(other, 0);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
    unlock_working_directory(lock);
    EXPECT_EQ(test_support::read_file("user.txt"), "the user's own file\n");
    EXPECT_EQ(entries(), std::set<std::string>{"user.txt"});
  }
}

// Where the lock file can be neither opened nor made the lock is not had,
// with the reason, and nothing is left.
TEST_F(LockWait, NoLockWithoutTheLockFile) {
  ASSERT_EQ(::mkdir(LOCK_FILE_NAME, 0700), 0);  // a directory of that name is not taken away
  DirectoryLock lock = lock_working_directory(LockWaitNotes{}, 100);
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(lock.error, EISDIR);
  EXPECT_EQ(lock.directory, -1);
  unlock_working_directory(lock);
  EXPECT_EQ(entries(), std::set<std::string>{LOCK_FILE_NAME});
}

}  // namespace
}  // namespace dorvenk
