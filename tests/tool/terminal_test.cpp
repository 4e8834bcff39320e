// What the user's terminal itself is told, with the built tool on a
// pseudo-terminal: the encoding of its texts by locale and override, the key
// wait's hint and its erasure, the note on redirected output, and standard
// output left as it always was.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "pty_session.hpp"
#include "test_support.hpp"

namespace dorvenk {
namespace {

namespace test_support = dorvenk::test_support;

const std::string ANSWERS = "wave 1 0.70710678118654757 0.70710678118654757 no no 1\n";
// "[完了]" as the tool writes it in each encoding.
const std::string DONE_UTF8 = "[\xe5\xae\x8c\xe4\xba\x86]";
const std::string DONE_SHIFT_JIS = "[\x8a\xae\x97\xb9]";
const std::string HINT = "(press any key)";
const std::string HINT_ERASED = "\r" + std::string(HINT.size(), ' ') + "\r";
const std::string REDIRECT_NOTE = "dorvenk: standard output is redirected, so the prompts go there; type the answers here";

using test_support::Launch;

class TerminalConsole : public test_support::PtySession {
 protected:
  TerminalConsole() : PtySession("dorvenk-terminal") {}
  void SetUp() override {
    PtySession::SetUp();
    test_support::write_file(dir_ / "wave.txt", "1 2 3 4\n");
    test_support::write_file(dir_ / "answers", ANSWERS);
  }

  // The same answers without any terminal (a new session, as a batch job
  // runs): the standard output the tool has always written.
  std::string output_without_terminal() {
    pid_t pid = fork();
    if (pid == 0) {
      setsid();
      for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG", "DORVENK_ENCODING"}) unsetenv(name);
      if (chdir(dir_.path().c_str()) != 0) _exit(120);
      int answers = open("answers", O_RDONLY);
      int out = open("reference", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (answers < 0 || out < 0 || dup2(answers, 0) < 0 || dup2(out, 1) < 0) _exit(121);
      execl(DORVENK_TOOL, DORVENK_TOOL, static_cast<char*>(nullptr));
      _exit(122);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return test_support::read_file(dir_ / "reference");
  }

  // Presses a key and waits for the tool to end with status 0.
  void press_key_and_end() {
    ASSERT_EQ(write(master_, "x", 1), 1);
    int status = 0;
    ASSERT_TRUE(read_until([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }));
    drain_output();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
};

TEST_F(TerminalConsole, EncodingOnTheTerminalFollowsTheLocaleAndTheOverride) {
  const struct {
    std::vector<std::pair<std::string, std::string>> env;
    const std::string& done;
  } cases[] = {
      {{{"LANG", "C"}}, DONE_UTF8},  // the C locale, as over ssh or in a container
      {{{"LC_ALL", "POSIX"}, {"LANG", "xx_XX.SJIS"}}, DONE_UTF8},
      {{}, DONE_UTF8},
      {{{"LANG", "C.UTF-8"}}, DONE_UTF8},
      {{{"LANG", "xx_XX.SJIS"}}, DONE_SHIFT_JIS},  // not installed: the name says Shift-JIS
      {{{"LANG", "C.UTF-8"}, {"DORVENK_ENCODING", "shift-jis"}}, DONE_SHIFT_JIS},
      {{{"LANG", "xx_XX.SJIS"}, {"DORVENK_ENCODING", "UTF-8"}}, DONE_UTF8},
  };
  for (const auto& c : cases) {
    output_.clear();
    start({c.env});
    ASSERT_TRUE(wait_until_waiting());
    EXPECT_NE(output_.find(c.done), std::string::npos) << output_;
    EXPECT_EQ(output_.find(c.done == DONE_UTF8 ? DONE_SHIFT_JIS : DONE_UTF8), std::string::npos);
    press_key_and_end();
    close_terminal();
  }
}

TEST_F(TerminalConsole, KeyWaitHintFollowsTheLastMessageAndIsErasedByTheKey) {
  start({{{"LANG", "C.UTF-8"}}});
  ASSERT_TRUE(wait_until_waiting());
  // The terminal turns each line end into CR LF.
  const std::string last_line = "Outputfile > [ wave-dN.txt ]\r\n";
  ASSERT_GE(output_.size(), last_line.size() + HINT.size());
  EXPECT_EQ(output_.substr(output_.size() - last_line.size() - HINT.size()), last_line + HINT);
  const std::size_t before_key = output_.size();
  press_key_and_end();
  EXPECT_EQ(output_.substr(before_key), HINT_ERASED);
}

TEST_F(TerminalConsole, HintGoesToTheTerminalAndStandardOutputStaysAsItWas) {
  const std::string reference = output_without_terminal();
  ASSERT_NE(reference.find(DONE_SHIFT_JIS), std::string::npos);
  start({{{"LANG", "C.UTF-8"}}, true, true});
  ASSERT_TRUE(wait_until_waiting());
  // Answers from a file: the terminal gets the hint and nothing else.
  EXPECT_EQ(output_, HINT);
  press_key_and_end();
  EXPECT_EQ(output_, HINT + HINT_ERASED);
  EXPECT_EQ(test_support::read_file(dir_ / "stdout"), reference);
}

TEST_F(TerminalConsole, AnswersTypedWithOutputRedirectedGetOneNote) {
  const std::string reference = output_without_terminal();
  start({{{"LANG", "C.UTF-8"}}, false, true});
  const std::string note = REDIRECT_NOTE + "\r\n";
  ASSERT_TRUE(read_until([&] { return output_.size() >= note.size(); })) << output_;
  EXPECT_EQ(output_, note);
  // The answers typed show as the terminal echoes them; nothing else but the hint.
  ASSERT_EQ(write(master_, ANSWERS.data(), ANSWERS.size()), static_cast<ssize_t>(ANSWERS.size()));
  ASSERT_TRUE(wait_until_waiting());
  EXPECT_EQ(output_, note + "wave 1 0.70710678118654757 0.70710678118654757 no no 1\r\n" + HINT);
  press_key_and_end();
  EXPECT_EQ(test_support::read_file(dir_ / "stdout"), reference);
}

}  // namespace
}  // namespace dorvenk
