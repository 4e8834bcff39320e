// The built tool on a pseudo-terminal, for the tests that must see what a
// user at a terminal sees: the terminal's mode, the key wait, the hint, the
// notes, the effect of a signal. One fixture for all of them: it starts the
// tool with the terminal as its controlling terminal (or as a job of a
// shell-like session leader, so that stop signals work), reads what the
// tool writes to the terminal, and waits for states with a generous bound
// that only a hung tool reaches.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "test_support.hpp"

namespace dorvenk::test_support {

// How one start of the tool is set up.
struct Launch {
  // Variables set for the tool; LC_ALL, LC_CTYPE, LANG and DORVENK_ENCODING
  // are unset otherwise.
  std::vector<std::pair<std::string, std::string>> env;
  // Standard input from the file "answers" of the directory; else the terminal.
  bool answers_from_file = true;
  // Standard output to the file "stdout" of the directory; else the terminal.
  bool output_to_file = false;
};

class PtySession : public ::testing::Test {
 protected:
  explicit PtySession(const char* prefix) : dir_(prefix) {}

  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
  void TearDown() override {
    close_terminal();
    if (job_states_ >= 0) ::close(job_states_);
  }

  // Starts the tool on a new pseudo-terminal, its controlling terminal.
  void start(const Launch& launch) {
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) exec_tool(launch);
  }

  // Starts the tool as a job in the foreground of the terminal's session,
  // as a shell with job control does: in a process group of its own, with
  // the session leader still there, so that SIGTSTP can stop it (a stop
  // signal to a group without a parent in the session is dropped). The
  // leader reports each change of the tool's state (next_job_state);
  // `pid_` is the tool.
  void start_as_job(const Launch& launch) {
    int states[2];
    ASSERT_EQ(::pipe(states), 0);
    const pid_t leader = ::forkpty(&master_, nullptr, nullptr, nullptr);
    ASSERT_GE(leader, 0);
    if (leader == 0) {
      ::close(states[0]);
      const pid_t tool = ::fork();
      if (tool < 0) ::_exit(123);
      if (tool == 0) {
        ::close(states[1]);
        ::signal(SIGTTOU, SIG_IGN);
        ::setpgid(0, 0);
        ::tcsetpgrp(STDERR_FILENO, ::getpgrp());
        ::signal(SIGTTOU, SIG_DFL);
        exec_tool(launch);
      }
      if (::write(states[1], &tool, sizeof tool) != sizeof tool) ::_exit(124);
      for (;;) {
        int status = 0;
        if (::waitpid(tool, &status, WUNTRACED | WCONTINUED) < 0) {
          if (errno == EINTR) continue;
          ::_exit(125);
        }
        if (::write(states[1], &status, sizeof status) != sizeof status) ::_exit(124);
        if (WIFEXITED(status) || WIFSIGNALED(status)) ::_exit(0);
      }
    }
    ::close(states[1]);
    leader_ = leader;
    job_states_ = states[0];
    pid_t tool = -1;
    ASSERT_EQ(::read(job_states_, &tool, sizeof tool), static_cast<ssize_t>(sizeof tool));
    pid_ = tool;
  }

  // The next state the leader reports for the job; -1 when none comes.
  int next_job_state() {
    int status = -1;
    for (int i = 0; i < 2000; ++i) {
      drain_output();
      struct pollfd ready {job_states_, POLLIN, 0};
      if (::poll(&ready, 1, 5) == 1) {
        if (::read(job_states_, &status, sizeof status) != static_cast<ssize_t>(sizeof status)) return -1;
        return status;
      }
    }
    return -1;
  }

  // Lets the session leader of start_as_job end.
  void end_job() {
    if (job_states_ >= 0) ::close(job_states_);
    job_states_ = -1;
    if (leader_ > 0) {
      int status = 0;
      ::waitpid(leader_, &status, 0);
    }
    leader_ = -1;
  }

  // Reads the terminal until `done` holds; false when a long while passed.
  template <typename Done>
  bool read_until(Done done) {
    for (int i = 0; i < 2000; ++i) {
      drain_output();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Until the key wait has begun (echo off).
  bool wait_until_waiting() {
    return read_until([&] {
      struct termios mode;
      return ::tcgetattr(master_, &mode) == 0 && !(mode.c_lflag & ECHO);
    });
  }

  // Everything the terminal has to give now, appended to output_.
  void drain_output() {
    char buffer[4096];
    struct pollfd ready {master_, POLLIN, 0};
    while (::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN)) {
      const ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got <= 0) break;
      output_.append(buffer, static_cast<std::size_t>(got));
    }
  }

  // The tool's wait status once it has ended, reading the terminal meanwhile.
  int wait_exit() {
    int status = 0;
    for (;;) {
      drain_output();
      if (::waitpid(pid_, &status, WNOHANG) == pid_) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  void expect_cooked_mode() {
    struct termios mode;
    ASSERT_EQ(::tcgetattr(master_, &mode), 0);
    EXPECT_TRUE(mode.c_lflag & ECHO);
    EXPECT_TRUE(mode.c_lflag & ICANON);
    EXPECT_TRUE(mode.c_lflag & ISIG);
  }

  void close_terminal() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  TempDir dir_;
  int master_ = -1;
  pid_t pid_ = -1;
  pid_t leader_ = -1;
  int job_states_ = -1;
  std::string output_;

 private:
  // In the child: the environment, the directory and the standard streams
  // of `launch`, no core file (SIGQUIT would leave one), then the tool.
  [[noreturn]] void exec_tool(const Launch& launch) {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG", "DORVENK_ENCODING"}) ::unsetenv(name);
    for (const auto& [name, value] : launch.env) ::setenv(name.c_str(), value.c_str(), 1);
    if (::chdir(dir_.path().c_str()) != 0) ::_exit(120);
    if (launch.answers_from_file) {
      const int answers = ::open("answers", O_RDONLY);
      if (answers < 0 || ::dup2(answers, 0) < 0) ::_exit(121);
    }
    if (launch.output_to_file) {
      const int out = ::open("stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || ::dup2(out, 1) < 0) ::_exit(121);
    }
    struct rlimit no_core {0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::execl(DORVENK_TOOL, DORVENK_TOOL, static_cast<char*>(nullptr));
    ::_exit(122);
  }
};

}  // namespace dorvenk::test_support
