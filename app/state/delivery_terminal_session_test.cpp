#include "app/state/delivery_terminal_session.h"

#include <gtest/gtest.h>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

TEST(SessionDeliveryTerminalTest, ReadsTheVisibleScreenAndKeepsOneAdapterPerSession) {
  FakeLoop loop;
  auto session = std::make_shared<TerminalSession>(TerminalSessionOptions{.agentId = "a1", .engine = "codex"},
                                                   TerminalSessionCallbacks{});
  DeliveryTerminals terminals;
  DeliveryTerminalPtr t = terminals.of(session);
  EXPECT_EQ(terminals.of(session), t);
  EXPECT_EQ(terminals.of(nullptr), nullptr);

  int screenChanges = 0;
  t->screen().addListener([&] { ++screenChanges; });
  session->terminal().write("Welcome\r\n\xE2\x80\xBA ");
  EXPECT_GT(screenChanges, 0);
  std::vector<std::string> lines = t->screenLines();
  ASSERT_EQ(static_cast<int>(lines.size()), session->terminal().rows());
  EXPECT_EQ(lines[0], "Welcome");
  EXPECT_EQ(codexStartup(lines), CodexStartup::ready);

  EXPECT_FALSE(t->acceptsInput());  // never opened
  EXPECT_FALSE(t->lostControl());   // no stream to lose
  EXPECT_TRUE(t->closed());
  session->dispose();
}

}  // namespace
}  // namespace corvane
