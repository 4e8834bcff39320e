// The dialogue's warnings at a terminal: the built tool with its answers
// from a file and its standard output to another, as `dorvenk < answers >
// session` typed at a terminal. The warnings show on the terminal and not in
// the session file, which holds exactly the dialogue.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>

#include "pty_session.hpp"
#include "test_support.hpp"

namespace {

namespace test_support = dorvenk::test_support;

class DialogueWarningsAtTerminal : public test_support::PtySession {
 protected:
  DialogueWarningsAtTerminal() : PtySession("dorvenk-warnings") {}
};

TEST_F(DialogueWarningsAtTerminal, ShowOnTheTerminalNotInStandardOutput) {
  test_support::write_file(dir_ / "wave.txt", "1 2 3 4\n");
  // 1.5 at N=: N = 1 and .5 answers p[ 0]=; the filter (0.5, 1) is no
  // wavelet's. Input ends at the known-noise question: no key wait.
  test_support::write_file(dir_ / "answers", "wave 1.5 1\n");
  start(test_support::Launch{{{"LANG", "C"}}, true, true});
  const int status = wait_exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);  // input ended
  EXPECT_NE(output_.find("\aanswer warning! [1] whole number taken"), std::string::npos) << output_;
  EXPECT_NE(output_.find("\afilter warning! [sum 1.500000000000, squares 1.250000000000]"), std::string::npos)
      << output_;
  const std::string session = test_support::read_file(dir_ / "stdout");
  EXPECT_EQ(session.find("warning!"), std::string::npos) << session;
  EXPECT_NE(session.find("p[ 1]="), std::string::npos) << session;
}

}  // namespace
