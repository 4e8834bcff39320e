// The kernel's rule for links in shared directories, as the tool applies it
// to the links it follows itself: in a sticky, world-writable directory a
// link is followed only when it belongs to the user or to the directory's
// owner. Giving a link or a directory to another user takes root.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "files/link_guard.hpp"
#include "test_support.hpp"

namespace dorvenk {
namespace {

using LinkGuard = test_support::InTempDir;

TEST_F(LinkGuard, FollowsOnlyTheLinksTheKernelRuleAllows) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link or a directory to another user";
  const struct passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const uid_t me = ::geteuid();
  const uid_t other = nobody->pw_uid;
  struct Case {
    const char* name;
    mode_t directory_mode;
    uid_t directory_owner;
    uid_t link_owner;
    bool followed;
  };
  const Case cases[] = {
      {"sticky, world-writable, another user's link", 01777, me, other, false},
      {"sticky, world-writable, the user's own link", 01777, me, me, true},
      {"sticky, world-writable, the directory owner's link", 01777, other, other, true},
      {"world-writable, not sticky", 0777, me, other, true},
      {"sticky, not world-writable", 01775, me, other, true},
  };
  test_support::write_file("target.txt", "the user's own file\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::mkdir("shared", 0700), 0);
    ASSERT_EQ(::chmod("shared", c.directory_mode), 0);
    ASSERT_EQ(::chown("shared", c.directory_owner, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::symlink("../target.txt", "shared/x-dN.txt"), 0);
    ASSERT_EQ(::lchown("shared/x-dN.txt", c.link_owner, static_cast<gid_t>(-1)), 0);
    std::string target;
    const FileError error = resolve_links("shared/x-dN.txt", target);
    if (c.followed) {
      EXPECT_EQ(error, FileError());
      EXPECT_EQ(target, "shared/../target.txt");
    } else {
      EXPECT_EQ(error, FileError(PLANTED_LINK));
    }
    ASSERT_EQ(::unlink("shared/x-dN.txt"), 0);
    ASSERT_EQ(::rmdir("shared"), 0);
  }
}

// Every link of a chain is held to the rule, not only the first.
TEST_F(LinkGuard, EveryLinkOfAChainIsLookedAt) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  const struct passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  ASSERT_EQ(::mkdir("shared", 01777), 0);
  ASSERT_EQ(::chmod("shared", 01777), 0);
  ASSERT_EQ(::symlink("shared/hop", "x-dN.txt"), 0);         // the user's own, outside
  ASSERT_EQ(::symlink("../target.txt", "shared/hop"), 0);   // planted inside
  ASSERT_EQ(::lchown("shared/hop", nobody->pw_uid, static_cast<gid_t>(-1)), 0);
  std::string target;
  EXPECT_EQ(resolve_links("x-dN.txt", target), FileError(PLANTED_LINK));
}

}  // namespace
}  // namespace dorvenk
