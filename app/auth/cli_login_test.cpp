#include "app/auth/cli_login.h"

#include <gtest/gtest.h>

#include "app/auth/fake_corvane_home.h"
#include "app/auth/web_address.h"
#include "app/platform/fake_process_launcher.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

struct Outcome {
  std::string kind;
  std::string code;
  std::string message;
  bool operator==(const Outcome&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << o.kind << "/" << o.code << "/" << o.message;
}

template <class T>
Outcome outcomeOf(const Future<T>& f) {
  if (!f.isComplete()) return {"pending", "", ""};
  if (!f.hasError()) return {"ok", "", ""};
  try {
    std::rethrow_exception(f.error());
  } catch (const SignInException& e) {
    return {"SignIn", e.code(), e.what()};
  } catch (const PhoneSignInException& e) {
    return {"Phone", e.code(), e.what()};
  } catch (const CliNotAvailableException& e) {
    return {"NotAvailable", "", e.what()};
  } catch (const StateError& e) {
    return {"State", "", e.what()};
  } catch (const std::exception& e) {
    return {"other", "", e.what()};
  }
}

template <class T>
void settle(FakeLoop& loop, const Future<T>& f) {
  ASSERT_TRUE(loop.runUntil([&] { return f.isComplete(); }));
}

std::string loginScript(const std::string& steps, int exit) {
  return R"({"login": {"steps": [)" + steps + R"(], "exit": )" + std::to_string(exit) + "}}";
}

TEST(CliLogin, BrowserSignInEndsAsTheResultEventSays) {
  const std::string success = R"({"outJson": {"type": "result", "status": "success"}})";
  struct Case {
    const char* name;
    std::string script;
    Outcome expected;
    std::vector<std::string> urls;
  } cases[] = {
      {"success despite exit 1", loginScript(success, 1), {"ok", "", ""}, {}},
      {"lines that are not JSON objects are skipped",
       loginScript(R"({"out": "hello"}, {"out": "[1]"}, {"out": "  "}, )" + success, 0), {"ok", "", ""}, {}},
      {"no result, exit 0", loginScript("", 0), {"SignIn", "NO_RESULT", "Sign-in did not complete."}, {}},
      {"no result, exit 1", loginScript("", 1), {"SignIn", "NO_RESULT", "Sign-in was cancelled."}, {}},
      {"result with code",
       loginScript(R"({"outJson": {"type": "result", "status": "error", "code": "DENIED", "message": "No access."}})", 0),
       {"SignIn", "DENIED", "No access."}, {}},
      {"result without code or message",
       loginScript(R"({"outJson": {"type": "result", "status": "error"}})", 0),
       {"State", "", "Sign-in did not complete."}, {}},
      {"authorize link is handed on",
       loginScript(R"({"outJson": {"type": "authorize_url", "url": "https://example.test/a?x=1"}}, )" + success, 0),
       {"ok", "", ""}, {"https://example.test/a?x=1"}},
      {"a link that is not a web address is refused and the tool stopped",
       loginScript(R"({"outJson": {"type": "authorize_url", "url": "file:///etc/passwd"}}, {"sleepMs": 20000})", 0),
       {"SignIn", "UNSAFE_SIGN_IN_LINK",
        "The corvane CLI sent a sign-in link that is not a web address, so it was not opened."},
       {}},
      {"output that is not UTF-8", loginScript(R"({"outHex": "7b22ff0a"}, )" + success, 0),
       {"other", "", "The corvane CLI wrote output that is not valid UTF-8"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLoop loop;
    FakeCorvaneHome tool;
    tool.script(c.script);
    auto runner = tool.runner();
    CliLogin login(runner);
    std::vector<std::string> urls;
    auto f = login.login([&](const std::string& url) { urls.push_back(url); });
    settle(loop, f);
    EXPECT_EQ(outcomeOf(f), c.expected);
    EXPECT_EQ(urls, c.urls);
    EXPECT_EQ(login.waiting().value(), "");
  }
}

TEST(CliLogin, CommandLinesOfEachMode) {
  FakeLoop loop;
  FakeCorvaneHome tool;
  auto runner = tool.runner();
  CliLogin login(runner);
  auto yes = [](const std::string&) { return Future<bool>::ready(true); };
  settle(loop, login.login(nullptr, SignInProvider::google));
  settle(loop, login.loginWithCode([](const std::string&, int64_t) {}, yes));
  settle(loop, login.loginWithPhone(yes, [](const std::string&, int64_t) {}));
  settle(loop, login.logout());
  using V = std::vector<std::string>;
  EXPECT_EQ(tool.argvs(), (std::vector<V>{
                              V{"login", "--force", "--json", "--", "google", "--entry-point=desktop"},
                              V{"login", "--force", "--json", "--code", "--entry-point=desktop"},
                              V{"login", "--force", "--json", "--qr", "--entry-point=desktop"},
                              V{"logout", "--from-sign-out-button"},
                          }));
}

TEST(CliLogin, CodeAndPhoneSignIn) {
  struct Case {
    const char* name;
    bool phone;
    std::string script;  // empty: the fake tool's own flow
    bool answer;
    Outcome expected;
    std::string input;
    std::vector<std::string> shown;
  } cases[] = {
      {"code confirmed", false, "", true, {"ok", "", ""}, "yes\n", {"ABCD-1234 300", "user@example.test"}},
      {"code declined", false, "", false, {"Phone", "DECLINED", "Sign-in was declined."}, "no\n",
       {"ABCD-1234 300", "user@example.test"}},
      {"phone confirmed", true, "", true, {"ok", "", ""}, "yes\n", {"https://example.test/qr 300", "user@example.test"}},
      {"qr without lifetime", true,
       loginScript(R"({"outJson": {"type": "qr", "url": "https://q.test"}}, {"outJson": {"type": "result", "status": "success"}})", 0),
       true, {"ok", "", ""}, "", {"https://q.test 120"}},
      {"phone on a tool that only knows the browser", true,
       loginScript(R"({"outJson": {"type": "authorize_url", "url": "https://a.test"}}, {"sleepMs": 20000})", 0), true,
       {"Phone", "CLI_TOO_OLD",
        "This computer's Corvane CLI is too old to sign in with a phone. Continue with Google or Apple, or update "
        "Corvane."},
       "", {}},
      {"code on a tool that only knows the browser", false,
       loginScript(R"({"outJson": {"type": "authorize_url", "url": "https://a.test"}}, {"sleepMs": 20000})", 0), true,
       {"Phone", "CLI_TOO_OLD",
        "This computer's Corvane CLI is too old to sign in with a code. Continue with Google or Apple, or update "
        "Corvane."},
       "", {}},
      {"result without code", false,
       loginScript(R"({"outJson": {"type": "result", "status": "error", "message": "Expired."}})", 1), true,
       {"State", "", "Expired."}, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLoop loop;
    FakeCorvaneHome tool;
    if (!c.script.empty()) tool.script(c.script);
    auto runner = tool.runner();
    CliLogin login(runner);
    std::vector<std::string> shown;
    auto show = [&](const std::string& text, int64_t secs) { shown.push_back(text + " " + std::to_string(secs)); };
    auto confirm = [&](const std::string& email) {
      shown.push_back(email);
      return Future<bool>::ready(c.answer);
    };
    auto f = c.phone ? login.loginWithPhone(confirm, show) : login.loginWithCode(show, confirm);
    settle(loop, f);
    EXPECT_EQ(outcomeOf(f), c.expected);
    EXPECT_EQ(tool.stdinText(), c.input);
    EXPECT_EQ(shown, c.shown);
  }
}

TEST(CliLogin, WaitingMessageFollowsTheTool) {
  FakeLoop loop;
  FakeCorvaneHome tool;
  tool.script(loginScript(R"({"outJson": {"type": "waiting", "message": "Open your browser"}},
                             {"outJson": {"type": "waiting", "message": ""}},
                             {"outJson": {"type": "waiting", "message": "Still waiting"}},
                             {"outJson": {"type": "noise"}},
                             {"outJson": {"type": "result", "status": "success"}})",
                          0));
  auto runner = tool.runner();
  CliLogin login(runner);
  std::vector<std::string> seen;
  login.waiting().addListener([&] { seen.push_back(login.waiting().value()); });
  settle(loop, login.login(nullptr));
  EXPECT_EQ(seen, (std::vector<std::string>{"Open your browser", "Still waiting", ""}));
}

TEST(CliLogin, CancelEndsTheAttempt) {
  FakeLoop loop;
  FakeCorvaneHome tool;
  tool.script(loginScript(R"({"outJson": {"type": "waiting", "message": "Open your browser"}}, {"sleepMs": 20000})", 0));
  auto runner = tool.runner();
  CliLogin login(runner);
  auto f = login.login(nullptr);
  ASSERT_TRUE(loop.runUntil([&] { return login.waiting().value() == "Open your browser"; }));
  login.cancel();
  EXPECT_EQ(login.waiting().value(), "");
  settle(loop, f);
  EXPECT_EQ(outcomeOf(f), (Outcome{"State", "", "Sign-in was cancelled."}));
}

TEST(CliLogin, NewerAttemptMakesTheOlderOneStale) {
  FakeLoop loop;
  FakeCorvaneHome tool;
  tool.script(loginScript(R"({"sleepMs": 300}, {"outJson": {"type": "result", "status": "success"}})", 0));
  auto runner = tool.runner();
  CliLogin login(runner);
  auto first = login.login(nullptr);
  auto second = login.login(nullptr);
  settle(loop, first);
  settle(loop, second);
  EXPECT_EQ(outcomeOf(first), (Outcome{"State", "", "Sign-in was cancelled."}));
  EXPECT_EQ(outcomeOf(second), (Outcome{"ok", "", ""}));
}

TEST(CliLogin, ConfirmAnsweredAfterCancelWritesNothing) {
  FakeLoop loop;
  TempDir home;
  FakeEnvironment env({{"HOME", home.path()}});
  FakeProcessLauncher launcher;
  launcher.script = [](const ProcessCommand&) { return FakeChild::running(); };
  CorvaneCliRunner runner({.environment = &env, .launcher = &launcher});
  CliLogin login(runner);
  Completer<bool> answer;
  auto f = login.loginWithCode(nullptr, [&](const std::string&) { return answer.future(); });
  loop.runUntilIdle();
  auto& child = *launcher.children.at(0);
  child.stdoutLines().push(R"({"type":"confirm","email":"a@b.test"})");
  loop.runUntilIdle();
  login.cancel();
  EXPECT_EQ(child.terminations, 1);
  answer.complete(true);
  loop.runUntilIdle();
  EXPECT_EQ(outcomeOf(f), (Outcome{"State", "", "Sign-in was cancelled."}));
  EXPECT_EQ(child.input, "");
}

TEST(CliLogin, FailedAttemptStopsItsTool) {
  struct Case {
    const char* name;
    std::string script;
    std::string message;
  } cases[] = {
      {"callback raised", "", "boom"},
      {"output not UTF-8", loginScript(R"({"outHex": "ff0a"}, {"sleepMs": 20000})", 0),
       "The corvane CLI wrote output that is not valid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLoop loop;
    FakeCorvaneHome tool;
    if (!c.script.empty()) tool.script(c.script);
    auto runner = tool.runner();
    CliLogin login(runner);
    auto f = login.loginWithCode([](const std::string&, int64_t) { throw std::runtime_error("boom"); },
                                 [](const std::string&) { return Future<bool>::ready(true); });
    settle(loop, f);
    EXPECT_EQ(outcomeOf(f), (Outcome{"other", "", c.message}));
    EXPECT_EQ(login.waiting().value(), "");
    ASSERT_TRUE(loop.runUntil([&] { return tool.allExited(); }));
    EXPECT_EQ(tool.children().at(0)->exitCode().value(), -15);
  }
}

TEST(CliLogin, Logout) {
  struct Case {
    const char* name;
    int exit;
    Outcome expected;
  } cases[] = {
      {"signed out", 0, {"ok", "", ""}},
      {"tool failed", 2, {"State", "", "Could not finish signing out. Try again."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLoop loop;
    FakeCorvaneHome tool;
    tool.script(R"({"logout": {"steps": [{"out": "bye"}, {"err": "note"}], "exit": )" + std::to_string(c.exit) + "}}");
    auto runner = tool.runner();
    CliLogin login(runner);
    auto f = login.logout();
    settle(loop, f);
    EXPECT_EQ(outcomeOf(f), c.expected);
  }
}

TEST(CliLogin, LogoutThatHangsIsKilled) {
  FakeLoop loop;
  FakeCorvaneHome tool;
  tool.script(R"({"logout": {"steps": [{"ignoreTerm": true}, {"out": "ready"}, {"sleepMs": 60000}]}})");
  auto runner = tool.runner();
  CliLogin login(runner);
  auto f = login.logout();
  ASSERT_TRUE(loop.runUntil([&] { return tool.recorded("ignoringTerm"); }));
  loop.advance(30s);
  EXPECT_FALSE(f.isComplete());
  loop.advance(1s);
  settle(loop, f);
  EXPECT_EQ(outcomeOf(f), (Outcome{"State", "", "Sign-out took too long. Try again."}));
  ASSERT_TRUE(loop.runUntil([&] { return tool.allExited(); }));
  EXPECT_EQ(tool.children().at(0)->exitCode().value(), -9);
}

TEST(CliLogin, CheckStatus) {
  struct Case {
    const char* name;
    std::string steps;
    int exit;
    Outcome expected;
    CliAuthStatus status;
  } cases[] = {
      {"last of two lines", R"({"outJson": {"loggedIn": false}}, {"outJson": {"loggedIn": true, "machineId": "m1", "offline": false, "computerId": "c", "ombrixEnv": "prod"}})",
       7, {"ok", "", ""}, {true, "m1"}},
      {"loggedIn must be exactly true", R"({"outJson": {"loggedIn": "true"}})", 0, {"ok", "", ""}, {false, {}}},
      {"nothing printed, error output",
       R"({"err": "  boom  "})", 1,
       {"NotAvailable", "", "Could not run the corvane CLI (boom). Make sure it is installed and try again."}, {}},
      {"nothing printed at all", "", 3,
       {"NotAvailable", "", "Could not run the corvane CLI (exit 3). Make sure it is installed and try again."}, {}},
      {"computerId of the wrong type", R"({"outJson": {"loggedIn": true, "computerId": 5}})", 0,
       {"other", "", "The corvane CLI answered computerId with a value of the wrong type"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLoop loop;
    FakeCorvaneHome tool;
    tool.script(R"({"auth status": {"steps": [)" + c.steps + R"(], "exit": )" + std::to_string(c.exit) + "}}");
    auto runner = tool.runner();
    CliLogin login(runner);
    auto f = login.checkStatus();
    settle(loop, f);
    EXPECT_EQ(outcomeOf(f), c.expected);
    if (!f.hasError()) {
      EXPECT_EQ(f.value().loggedIn, c.status.loggedIn);
      EXPECT_EQ(f.value().machineId, c.status.machineId);
    }
  }
}

TEST(CliLogin, ToolThatCannotRun) {
  FakeLoop loop;
  FakeCorvaneHome tool;
  LocalFileSystem::instance().remove(tool.environment().get("HOME").value() + "/.corvane/bin/corvane");
  auto runner = tool.runner();
  CliLogin login(runner);
  auto a = login.login(nullptr);
  auto b = login.checkStatus();
  auto c = login.logout();
  loop.runUntilIdle();
  Outcome expected{"NotAvailable", "", "Could not run the corvane CLI: Could not find corvane on PATH"};
  EXPECT_EQ(outcomeOf(a), expected);
  EXPECT_EQ(outcomeOf(b), expected);
  EXPECT_EQ(outcomeOf(c), expected);
}

TEST(PhoneSignInLink, CodeTravelsInTheFragment) {
  struct Case {
    std::string code;
    std::string link;
  } cases[] = {
      {"ABCD-1234", "https://app.example.test/signin#k=ABCD-1234"},
      {"a b/c&d=é", "https://app.example.test/signin#k=a+b%2Fc%26d%3D%C3%A9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(phoneSignInLink(c.code, "app.example.test"), c.link);
  }
}

TEST(WebAddress, OnlyHttpAndHttpsWithAHost) {
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://example.test/path?q=1#f", true}, {"HTTP://example.test", true}, {"https://u@[::1]:8080/", true},
      {"https:///path", false},                 {"https://", false},           {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},           {"ms-settings:", false},       {"https:example.test", false},
      {"https://exa mple.test", false},          {"https://@:80/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(isOpenableWebAddress(c.url), c.ok);
  }
}

}  // namespace
}  // namespace corvane
