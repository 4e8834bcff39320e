// Runs a command at a new pseudo-terminal and types its answers as a person
// would: each line of INPUT is typed when the command waits at a prompt,
// that is when its output ends without a line end, so that the terminal's
// echo puts each answer right after its prompt, as in a transcript. When
// the lines are used up, one key ("x") is typed at the next such moment (a
// key wait). What the terminal showed goes to standard output, its CR LF
// line ends as LF.
//
//   type_at_terminal SECONDS INPUT COMMAND [ARG...]
//
// Exit status: the command's, 128 + the signal's number when a signal ended
// it; 124 when it was still running after SECONDS (it is then killed); 125
// when the session could not be set up.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// How long the output must stay quiet, ending without a line end, before
// the command counts as waiting for an answer.
constexpr int QUIET_MS = 40;

bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: type_at_terminal SECONDS INPUT COMMAND [ARG...]\n");
    return 125;
  }
  const long seconds = std::strtol(argv[1], nullptr, 10);
  std::ifstream input_file(argv[2], std::ios::binary);
  if (!input_file) {
    std::fprintf(stderr, "type_at_terminal: cannot read %s\n", argv[2]);
    return 125;
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(input_file, line);) lines.push_back(line + "\n");

  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child < 0) {
    std::perror("type_at_terminal: forkpty");
    return 125;
  }
  if (child == 0) {
    execvp(argv[3], argv + 3);
    std::perror("type_at_terminal: exec");
    _exit(127);
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::string shown;
  std::size_t next_line = 0;
  bool key_typed = false;
  // Output seen since the last thing typed: a prompt is answered once.
  bool new_output = false;
  int status = 0;
  bool exited = false;
  bool closed = false;  // every holder of the terminal's other side is gone
  for (;;) {
    int polled = 0;
    if (!closed) {
      struct pollfd ready {master, POLLIN, 0};
      polled = ::poll(&ready, 1, QUIET_MS);
      if (polled == 1) {
        char buffer[4096];
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got > 0) {
          shown.append(buffer, static_cast<std::size_t>(got));
          new_output = true;
        } else if (got == 0 || errno != EINTR) {
          closed = true;  // EIO: the command and all it started closed it
        }
      }
    } else {
      ::usleep(QUIET_MS * 1000);
    }
    if (!exited && ::waitpid(child, &status, WNOHANG) == child) exited = true;
    if (exited && (closed || polled == 0)) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(-child, SIGKILL);
      ::kill(child, SIGKILL);
      if (!exited) ::waitpid(child, &status, 0);
      std::fwrite(shown.data(), 1, shown.size(), stdout);
      std::fprintf(stderr, "type_at_terminal: still running after %ld s\n", seconds);
      return 124;
    }
    // Quiet, and the last line is open: the command waits for an answer.
    if (polled == 0 && !closed && new_output && !shown.empty() && shown.back() != '\n') {
      new_output = false;
      if (next_line < lines.size()) {
        write_all(master, lines[next_line++]);
      } else if (!key_typed) {
        key_typed = true;
        write_all(master, "x");
      }
    }
  }
  ::close(master);

  std::string text;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == '\r' && i + 1 < shown.size() && shown[i + 1] == '\n') continue;
    text.push_back(shown[i]);
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
