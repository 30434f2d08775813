#include "app/core/guest_folders.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

namespace json = boost::json;

TEST(GuestFoldersTest, AbsolutePathsInEitherStyle) {
  struct Case {
    const char* path;
    bool absolute;
  } cases[] = {
      {"/home/dev/src", true}, {"D:/work", true}, {"c:\\src", true}, {"z:/", true},  {"work/src", false},
      {"C:", false},           {"C:work", false}, {"1:/x", false},   {"", false},    {"\\\\server\\x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isAbsoluteGuestPath(c.path), c.absolute) << c.path;
}

TEST(GuestFoldersTest, ReadsTheAnswer) {
  struct Case {
    const char* reply;
    std::optional<std::vector<GuestFolder>> folders;
  } cases[] = {
      {R"({})", std::vector<GuestFolder>{}},
      {R"({"folders":null})", std::vector<GuestFolder>{}},
      {R"({"folders":"x"})", std::nullopt},
      {R"({"folders":{"path":"/a"}})", std::nullopt},
      {R"({"folders":[{"path":"/a","write":true},{"path":"D:\\b","write":"true"},{"path":"/c"}]})",
       std::vector<GuestFolder>{{"/a", true}, {"D:\\b", false}, {"/c", false}}},
      {R"({"folders":[1,"/x",{"path":5},{"path":"rel/dir","write":true},{"path":"/ok","write":1}]})",
       std::vector<GuestFolder>{{"/ok", false}}},
      {R"({"folders":[],"workspace":"/w"})", std::vector<GuestFolder>{}},
  };
  for (const Case& c : cases) {
    std::optional<GuestFolders> read = GuestFolders::fromJson(json::parse(c.reply).as_object());
    ASSERT_EQ(read.has_value(), c.folders.has_value()) << c.reply;
    if (read) {
      EXPECT_EQ(read->folders, *c.folders) << c.reply;
    }
  }
}

}  // namespace
}  // namespace corvane
