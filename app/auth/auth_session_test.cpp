#include "app/auth/auth_session.h"

#include <gtest/gtest.h>

#include "app/platform/file_system.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

struct Fixture {
  FakeLoop loop;
  TempDir dir;
  CorvaneFileStore document{dir.path()};
  std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>();
  AuthSession session{document, secure, loop.clock()};

  template <class T>
  T run(Future<T> f) {
    loop.runUntil([&] { return f.isComplete(); });
    return f.value();
  }
  void run(Future<void> f) {
    loop.runUntil([&] { return f.isComplete(); });
    f.value();
  }
  std::optional<std::string> inDocument(const char* key) { return run(document.read(key)); }
};

TEST(AuthSession, LoginRefreshAndClear) {
  Fixture f;
  auto now = f.loop.clock().wallNow();
  f.run(f.session.saveLogin("stag", 3600, "r1", "client", "a1"));
  EXPECT_EQ(f.secure->entries().at(kAuthAccessTokenKey), "a1");
  EXPECT_EQ(f.secure->entries().at(kAuthRefreshTokenKey), "r1");
  EXPECT_FALSE(f.inDocument(kAuthAccessTokenKey));  // tokens never in the document
  EXPECT_EQ(f.run(f.session.ombrixEnv()), "stag");
  EXPECT_EQ(f.run(f.session.ssoClientId()), "client");
  auto expected = std::chrono::floor<std::chrono::milliseconds>(now + 3600s);
  EXPECT_EQ(f.run(f.session.accessTokenExpiresAt()), WallTime(expected));

  // A refresh without a refresh token keeps the stored one.
  f.run(f.session.saveRefresh("stag", std::nullopt, "", "a2"));
  EXPECT_EQ(f.run(f.session.accessToken()), "a2");
  EXPECT_EQ(f.run(f.session.refreshToken()), "r1");
  EXPECT_FALSE(f.run(f.session.accessTokenExpiresAt()));

  // A login without one deletes it.
  f.run(f.session.saveLogin("prod", 0, "", "", "a3"));
  EXPECT_FALSE(f.run(f.session.refreshToken()));
  EXPECT_FALSE(f.run(f.session.ssoClientId()));

  f.run(f.session.clear());
  EXPECT_TRUE(f.secure->entries().empty());
  EXPECT_FALSE(f.run(f.session.accessToken()));
  EXPECT_EQ(f.run(f.session.ombrixEnv()), "prod");
}

TEST(AuthSession, TokensInTheDocumentMoveToSecureStorage) {
  Fixture f;
  f.run(f.document.write(kAuthAccessTokenKey, "old-access"));
  f.run(f.document.write(kAuthRefreshTokenKey, "old-refresh"));
  EXPECT_EQ(f.run(f.session.accessToken()), "old-access");
  EXPECT_EQ(f.secure->entries().at(kAuthAccessTokenKey), "old-access");
  EXPECT_FALSE(f.inDocument(kAuthAccessTokenKey));
  EXPECT_EQ(f.inDocument(kAuthRefreshTokenKey), "old-refresh");  // moved only when read
  EXPECT_EQ(f.run(f.session.refreshToken()), "old-refresh");
  EXPECT_FALSE(f.inDocument(kAuthRefreshTokenKey));
}

TEST(AuthSession, ExpiryThatIsNotAnIntegerReadsAsNone) {
  const char* texts[] = {"", "12a", "1.5", " 12"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    Fixture f;
    f.run(f.document.write(kAuthExpiresAtKey, text));
    EXPECT_FALSE(f.run(f.session.accessTokenExpiresAt()));
  }
}

}  // namespace
}  // namespace corvane
