// The key wait at the end of a run, driven through a pseudo-terminal: the
// built tool runs with the terminal as its console and a file as its
// standard input, as a user who pipes answers in would run it.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "pty_session.hpp"
#include "test_support.hpp"

namespace {

namespace test_support = dorvenk::test_support;

class KeyWait : public test_support::PtySession {
 protected:
  KeyWait() : PtySession("dorvenk-keywait") {}
  void SetUp() override {
    PtySession::SetUp();
    test_support::write_file(dir_ / "wave.txt", "1 2 3 4\n");
    test_support::write_file(dir_ / "answers", "wave 1 0.5 0.5 no no 1\n");
  }

  // The tool with `locale` as LANG and the answers from the file.
  void start(const char* locale = "C") { PtySession::start({{{"LANG", locale}}}); }
  void start_as_job() { PtySession::start_as_job({{{"LANG", "C"}}}); }

  // The job, stopped, is continued and waits for its key again.
  void continue_until_waiting() {
    ASSERT_EQ(kill(pid_, SIGCONT), 0);
    const int state = next_job_state();
    ASSERT_TRUE(WIFCONTINUED(state)) << state;
    ASSERT_TRUE(wait_until_waiting()) << "the one-key mode did not come back";
  }

  // An ordinary key ends the job's wait with status 0, the mode restored.
  void end_job_by_a_key() {
    ASSERT_EQ(write(master_, "x", 1), 1);
    const int state = next_job_state();
    ASSERT_TRUE(WIFEXITED(state)) << state;
    EXPECT_EQ(WEXITSTATUS(state), 0);
    expect_cooked_mode();
    end_job();
  }
};

TEST_F(KeyWait, OneKeyEndsTheRunAndTheModeComesBack) {
  start();
  ASSERT_TRUE(wait_until_waiting());
  EXPECT_NE(output_.find("Outputfile > [ wave-dN.txt ]"), std::string::npos);
  ASSERT_EQ(write(master_, "x", 1), 1);
  int status = wait_exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  expect_cooked_mode();
}

TEST_F(KeyWait, TerminalWithUtf8LocaleGetsUtf8Text) {
  start("C.UTF-8");
  ASSERT_TRUE(wait_until_waiting());
  EXPECT_NE(output_.find("[完了]"), std::string::npos);
  ASSERT_EQ(write(master_, "x", 1), 1);
  wait_exit();
}

TEST_F(KeyWait, TerminalWithShiftJisLocaleGetsShiftJis) {
  start("ja_JP.SJIS");
  ASSERT_TRUE(wait_until_waiting());
  EXPECT_NE(output_.find("[\x8A\xAE\x97\xB9]"), std::string::npos);
  ASSERT_EQ(write(master_, "x", 1), 1);
  wait_exit();
}

TEST_F(KeyWait, InterruptAndQuitKeysEndTheRunByTheirSignals) {
  // The bytes the terminal's own mode gives VINTR (Ctrl-C) and VQUIT
  // (Ctrl-\), typed at the wait: the run ends by the signal as at every
  // other prompt, not as by a key with status 0.
  const struct {
    int control_char;
    int signal_number;
  } cases[] = {{VINTR, SIGINT}, {VQUIT, SIGQUIT}};
  for (const auto& c : cases) {
    start();
    ASSERT_TRUE(wait_until_waiting());
    struct termios mode;
    ASSERT_EQ(tcgetattr(master_, &mode), 0);
    const char key = static_cast<char>(mode.c_cc[c.control_char]);
    ASSERT_EQ(write(master_, &key, 1), 1);
    int status = wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << c.signal_number << ": status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal_number);
    expect_cooked_mode();
    drain_output();
    EXPECT_TRUE(output_.ends_with("\r               \r")) << c.signal_number;
    close_terminal();
    output_.clear();
  }
}

TEST_F(KeyWait, AllBytesOfAnArrowKeyAreTaken) {
  start();
  ASSERT_TRUE(wait_until_waiting());
  int slave = open(ptsname(master_), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  ASSERT_EQ(write(master_, "\x1b[A", 3), 3);
  int status = wait_exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  int unread = -1;
  ASSERT_EQ(ioctl(slave, FIONREAD, &unread), 0);
  EXPECT_EQ(unread, 0) << "the rest of the key would reach the shell";
  close(slave);
  expect_cooked_mode();
}

TEST_F(KeyWait, ModeComesBackWhenStoppedBySignal) {
  // Every signal whose default action ends the process, from outside.
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGRTMIN + 3}) {
    start();
    ASSERT_TRUE(wait_until_waiting());
    ASSERT_EQ(kill(pid_, signal_number), 0);
    int status = wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << signal_number;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    expect_cooked_mode();
    // The hint is taken off the screen as the key would have.
    drain_output();
    EXPECT_TRUE(output_.ends_with("\r               \r")) << signal_number;
    close_terminal();
  }
}

TEST_F(KeyWait, ClosedPipeSignalDoesNotEndTheWait) {
  // SIGPIPE is ignored, so that a closed pipe shows as a failed write.
  start();
  ASSERT_TRUE(wait_until_waiting());
  ASSERT_EQ(kill(pid_, SIGPIPE), 0);
  ASSERT_EQ(write(master_, "x", 1), 1);
  int status = wait_exit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  expect_cooked_mode();
}

TEST_F(KeyWait, StoppedTheModeComesBackAndContinuedTheWaitGoesOn) {
  start_as_job();
  ASSERT_TRUE(wait_until_waiting());
  ASSERT_EQ(kill(pid_, SIGTSTP), 0);
  int state = next_job_state();
  ASSERT_TRUE(WIFSTOPPED(state)) << state;
  EXPECT_EQ(WSTOPSIG(state), SIGTSTP);
  expect_cooked_mode();

  ASSERT_NO_FATAL_FAILURE(continue_until_waiting());
  end_job_by_a_key();
}

TEST_F(KeyWait, SuspendKeyStopsTheJobAndContinuedTheHintComesBack) {
  start_as_job();
  ASSERT_TRUE(wait_until_waiting());
  struct termios mode;
  ASSERT_EQ(tcgetattr(master_, &mode), 0);
  const char suspend = static_cast<char>(mode.c_cc[VSUSP]);
  ASSERT_EQ(write(master_, &suspend, 1), 1);
  int state = next_job_state();
  ASSERT_TRUE(WIFSTOPPED(state)) << state;
  EXPECT_EQ(WSTOPSIG(state), SIGTSTP);
  expect_cooked_mode();
  // Stopped, the hint is off the screen.
  drain_output();
  EXPECT_TRUE(output_.ends_with("\r               \r")) << output_;
  output_.clear();

  ASSERT_NO_FATAL_FAILURE(continue_until_waiting());
  EXPECT_TRUE(read_until([&] { return output_.find("\r(press any key)") != std::string::npos; }))
      << "the hint was not drawn again: " << output_;
  // Still waiting: an ordinary key ends it with status 0.
  end_job_by_a_key();
}

}  // namespace
