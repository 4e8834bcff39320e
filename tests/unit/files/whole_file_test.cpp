// A file written whole: beside its name, then renamed into place; the name
// keeps its earlier content on every failure, and a signal removes the
// temporary file. (The result file's own cases, its mode, links and devices,
// are in tests/unit/report/.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "files/whole_file.hpp"
#include "process/run_files.hpp"
#include "test_support.hpp"

namespace dorvenk {
namespace {

namespace fs = std::filesystem;

class WholeFileTest : public test_support::InTempDir {
 protected:
  static std::string slurp(const std::string& name) { return test_support::read_file(name); }
};

const std::string EARLIER = "an earlier result\n";
const std::string RESULT = " input L1_N1_denoise noise\n0 4 4 0\n";

// Every failure after the temporary file is made removes it, and the name
// keeps the earlier file.
TEST_F(WholeFileTest, AFailureLeavesTheEarlierFileAndNoTemporary) {
  std::ofstream("in.txt") << "4";
  test_support::write_file("out.txt", EARLIER);
  {
    WholeFile file;
    ASSERT_TRUE(open_whole(file, "out.txt"));
    put(file.out, "half a resu");
    flush_out(file.out);
    EXPECT_EQ(entries().size(), 3u);  // in.txt, out.txt and the temporary
    // Goes out of scope uncommitted, as on an early return.
  }
  EXPECT_EQ(entries(), (std::set<std::string>{"in.txt", "out.txt"}));
  EXPECT_EQ(slurp("out.txt"), EARLIER);

  // The name became a directory while the file was written: the rename fails.
  {
    WholeFile file;
    ASSERT_TRUE(open_whole(file, "moved.txt"));
    put(file.out, RESULT);
    fs::create_directory("moved.txt");
    test_support::write_file("moved.txt/inside", "x");
    EXPECT_FALSE(commit_whole(file));
    EXPECT_EQ(file.out.error, EISDIR);
  }
  EXPECT_EQ(entries(), (std::set<std::string>{"in.txt", "out.txt", "moved.txt"}));
}

// While it exists, the temporary file is among the files a signal removes;
// once renamed into place it no longer is.
TEST_F(WholeFileTest, TheTemporaryIsRemovedAtASignal) {
  test_support::write_file("out.txt", EARLIER);
  {
    WholeFile file;
    ASSERT_TRUE(open_whole(file, "out.txt"));
    put(file.out, RESULT);
    flush_out(file.out);
    ASSERT_TRUE(fs::exists(file.temporary));
    remove_remembered_files();  // what the handler of an ending signal does
    EXPECT_EQ(entries(), std::set<std::string>{"out.txt"});
    EXPECT_EQ(slurp("out.txt"), EARLIER);
  }
  {
    WholeFile file;
    ASSERT_TRUE(open_whole(file, "out.txt"));
    put(file.out, RESULT);
    ASSERT_TRUE(commit_whole(file));
  }
  test_support::write_file(".dorvenk-later", "another run's file\n");
  remove_remembered_files();
  EXPECT_EQ(entries(), (std::set<std::string>{"out.txt", ".dorvenk-later"}));
  EXPECT_EQ(slurp("out.txt"), RESULT);
}

}  // namespace
}  // namespace dorvenk
