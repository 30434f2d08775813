#include <gtest/gtest.h>

#include "app/auth/cli_login.h"
#include "app/auth/fake_corvane_home.h"
#include "app/auth/sign_in_errors.h"
#include "app/state/app_notifier.h"
#include "app/state/state_test_support.h"

namespace corvane {
namespace {

using namespace state_test;

TEST(AppNotifierSignIn, BrowserSignInOpensTheAddressOnceAndOpensTheWorkspace) {
  StateFixture f;
  f.signIn->status = {false, std::nullopt};
  AppNotifier& app = f.started();
  ASSERT_FALSE(app.signedIn());
  app.login(SignInProvider::google).ignore();
  f.loop.runUntilIdle();
  EXPECT_TRUE(app.signingIn());
  EXPECT_EQ(app.status(), AppStatus::bootstrapping);
  f.signIn->onAuthorizeUrl("https://example.test/authorize");
  f.signIn->onAuthorizeUrl("https://example.test/authorize");
  f.loop.runUntilIdle();
  EXPECT_EQ(f.browserOpened, std::vector<std::string>{"https://example.test/authorize"});
  EXPECT_EQ(app.loginBrowserError(), "");
  f.signIn->status = {true, "machine-1"};
  f.signIn->loginDone.complete();
  f.loop.runUntilIdle();
  EXPECT_FALSE(app.signingIn());
  EXPECT_TRUE(app.signedIn());
  EXPECT_FALSE(app.guest());
  EXPECT_EQ(app.status(), AppStatus::authenticated);
  EXPECT_EQ(f.measured.outcomes, std::vector<ProductOutcome>{ProductOutcome::ok});
}

TEST(AppNotifierSignIn, AnAddressThatIsNotAWebAddressIsNeverOpened) {
  for (const char* url : {"file:///etc/passwd", "https://", "javascript:alert(1)"}) {
    SCOPED_TRACE(url);
    StateFixture f;
    AppNotifier& app = f.started();
    app.login().ignore();
    f.loop.runUntilIdle();
    f.signIn->onAuthorizeUrl(url);
    f.loop.runUntilIdle();
    EXPECT_TRUE(f.browserOpened.empty());
    EXPECT_EQ(app.loginBrowserError(), kBrowserNotOpened);
    EXPECT_TRUE(app.signingIn()) << "the attempt keeps running";
  }
}

TEST(AppNotifierSignIn, FailuresAreMeasuredByTheirCode) {
  struct Case {
    std::exception_ptr failure;
    SignInEndReason reason;
    ProductOutcome outcome;
  } cases[] = {
      {std::make_exception_ptr(SignInException("CLI_TOO_OLD", "old")), SignInEndReason::cliTooOld, ProductOutcome::failed},
      {std::make_exception_ptr(SignInException("DENIED", "no")), SignInEndReason::denied, ProductOutcome::cancelled},
      {std::make_exception_ptr(SignInException("SOMETHING_NEW", "?")), SignInEndReason::other, ProductOutcome::failed},
      {std::make_exception_ptr(CliNotAvailableException("none")), SignInEndReason::cliUnavailable,
       ProductOutcome::failed},
      {std::make_exception_ptr(SignInException("TIMEOUT", "slow")), SignInEndReason::timeout, ProductOutcome::unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toString(c.reason));
    StateFixture f;
    AppNotifier& app = f.started();
    app.login().ignore();
    f.loop.runUntilIdle();
    f.signIn->loginDone.completeError(c.failure);
    f.loop.runUntilIdle();
    EXPECT_EQ(f.measured.reasons, std::vector<SignInEndReason>{c.reason});
    EXPECT_EQ(f.measured.outcomes, std::vector<ProductOutcome>{c.outcome}) << "only the first end counts";
    EXPECT_EQ(app.status(), AppStatus::unauthenticated) << "a signed-in user lands on the sign-in screen";
    EXPECT_EQ(app.banner(), userTextOf(c.failure));
    EXPECT_FALSE(app.signingIn());
  }
}

TEST(AppNotifierSignIn, AGuestWhoseSignInFailsKeepsTheWorkspace) {
  StateFixture f;
  f.signIn->status = {false, std::nullopt};
  AppNotifier& app = f.started();
  app.login().ignore();
  f.loop.runUntilIdle();
  f.signIn->loginDone.fail(SignInException("NO_RESULT", "Sign-in did not complete."));
  f.loop.runUntilIdle();
  EXPECT_EQ(app.status(), AppStatus::authenticated);
  EXPECT_EQ(app.banner(), "Sign-in did not complete.");
}

TEST(AppNotifierSignIn, CancelLandsAsTheAccountAllowsAndDropsTheLateResult) {
  struct Case {
    const char* name;
    bool signedInBefore;
    AppStatus after;
  } cases[] = {{"signed in", true, AppStatus::unauthenticated}, {"guest", false, AppStatus::authenticated}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StateFixture f;
    if (!c.signedInBefore) f.signIn->status = {false, std::nullopt};
    AppNotifier& app = f.started();
    app.approveFromStep(ApprovalSignIn::code).ignore();
    f.loop.runUntilIdle();
    Future<bool> asked = f.signIn->onConfirm("ada@example.test");
    EXPECT_EQ(app.approvalEmail(), "ada@example.test");
    Completer<void> client = f.signIn->loginDone;
    app.cancelLogin();
    f.loop.runUntilIdle();
    ASSERT_TRUE(asked.isComplete());
    EXPECT_FALSE(asked.value()) << "the confirmation is answered no";
    EXPECT_EQ(app.status(), c.after);
    EXPECT_EQ(app.banner(), "");
    EXPECT_FALSE(app.signingIn());
    EXPECT_EQ(f.measured.reasons, std::vector<SignInEndReason>{SignInEndReason::cancelled});
    const int64_t epoch = app.authWork();
    // The client run ended by the cancel touches nothing.
    EXPECT_TRUE(client.isCompleted());
    EXPECT_EQ(app.authWork(), epoch);
  }
}

TEST(AppNotifierSignIn, TheCodeIsRenewedFifteenSecondsBeforeItRunsOut) {
  StateFixture f;
  AppNotifier& app = f.started();
  app.approveFromStep(ApprovalSignIn::code).ignore();
  f.loop.runUntilIdle();
  const WallTime shown = f.loop.clock().wallNow();
  f.signIn->onCode("ABCD-1234", 120);
  EXPECT_EQ(app.approvalCode(), "ABCD-1234");
  ASSERT_TRUE(app.approvalRefreshAt());
  EXPECT_EQ(*app.approvalRefreshAt(), shown + 585s) << "the first code renews only at 585 s";
  f.loop.advance(100s);
  f.signIn->onCode("EFGH-5678", 60);
  EXPECT_EQ(*app.approvalRefreshAt(), shown + 145s);
  f.loop.advance(44s);
  EXPECT_EQ(f.signIn->count("loginWithCode"), 1);
  f.loop.advance(1s);
  EXPECT_EQ(f.signIn->count("loginWithCode"), 2) << "renewed by the timer";
  f.loop.runUntilIdle();
  EXPECT_EQ(f.measured.reasons, std::vector<SignInEndReason>{SignInEndReason::expired});
  EXPECT_TRUE(app.signingIn());
  EXPECT_EQ(app.approvalSignIn(), ApprovalSignIn::code);
}

TEST(AppNotifierSignIn, APendingConfirmationStopsRenewal) {
  StateFixture f;
  AppNotifier& app = f.started();
  app.approveFromStep(ApprovalSignIn::phone).ignore();
  f.loop.runUntilIdle();
  f.signIn->onQr("https://example.test/qr", 60);
  Future<bool> asked = f.signIn->onConfirm("ada@example.test");
  f.loop.advance(600s);
  EXPECT_EQ(f.signIn->count("loginWithPhone"), 1);
  app.confirmPhoneSignIn(true);
  EXPECT_TRUE(asked.value());
  EXPECT_TRUE(app.approvalConfirmed());
  EXPECT_FALSE(app.approvalRefreshAt());
}

TEST(AppNotifierSignIn, TheProviderButtonsSwitchAttempts) {
  StateFixture f;
  AppNotifier& app = f.started();
  app.approveFromStep(ApprovalSignIn::code).ignore();
  f.loop.runUntilIdle();
  app.signInFromStep(std::nullopt).ignore();
  f.loop.runUntilIdle();
  EXPECT_EQ(f.signIn->count("login"), 0) << "the plain browser sign-in does nothing during an approval";
  app.signInFromStep(SignInProvider::apple).ignore();
  f.loop.runUntilIdle();
  EXPECT_EQ(f.signIn->count("login"), 1);
  EXPECT_EQ(app.signInProvider(), SignInProvider::apple);
  EXPECT_FALSE(app.approvalSignIn());
}

// Against the fake command-line tool, run as a real child process.
struct ToolFixture : StateFixture {
  FakeCorvaneHome tool;
  CorvaneCliRunner runner = tool.runner();
  std::shared_ptr<CliLogin> cli = std::make_shared<CliLogin>(runner);

  AppNotifier& makeWithTool() {
    AppNotifierDeps deps;
    deps.signIn = cli;
    deps.signInWaiting = &cli->waiting();
    deps.machines = std::make_unique<RecordingMachines>(log);
    deps.measurement = std::make_shared<RecordingMeasurement>(measured);
    deps.makeApi = [this](const AppConfig& c) { return std::make_unique<ApiClient>(nullptr, c, nullptr, service); };
    deps.openSignInPage = [this](const std::string& url) {
      browserOpened.push_back(url);
      return Future<bool>::ready(true);
    };
    app = std::make_shared<AppNotifier>(authSession, configStore, paneLayout, [] { return true; }, std::move(deps));
    return *app;
  }
  bool settle(const std::function<bool()>& done) { return loop.runUntil(done); }
  ~ToolFixture() {
    loop.runUntil([&] { return tool.allExited(); });
    if (app) app->dispose();
    app.reset();
  }
};

TEST(AppNotifierSignInTool, BrowserCodeAndPhoneSignInReachTheWorkspace) {
  struct Case {
    const char* name;
    std::function<Future<void>(AppNotifier&)> start;
    bool confirms;
  } cases[] = {
      {"browser", [](AppNotifier& a) { return a.login(); }, false},
      {"code", [](AppNotifier& a) { return a.approveFromStep(ApprovalSignIn::code); }, true},
      {"phone", [](AppNotifier& a) { return a.approveFromStep(ApprovalSignIn::phone); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    f.tool.script(R"({"auth status": {"steps": [{"outJson": {"loggedIn": false}}], "exit": 0}})");
    AppNotifier& app = f.makeWithTool();
    app.bootstrap().ignore();
    ASSERT_TRUE(f.settle([&] { return app.status() == AppStatus::authenticated; }));
    ASSERT_FALSE(app.signedIn());
    f.tool.script("{}");
    c.start(app).ignore();
    if (c.confirms) {
      ASSERT_TRUE(f.settle([&] { return !app.approvalEmail().empty(); }));
      EXPECT_EQ(app.approvalEmail(), "user@example.test");
      EXPECT_TRUE(!app.approvalCode().empty() || !app.approvalQrUrl().empty());
      app.confirmPhoneSignIn(true);
    }
    ASSERT_TRUE(f.settle([&] { return !app.signingIn(); }));
    EXPECT_TRUE(app.signedIn());
    EXPECT_EQ(app.status(), AppStatus::authenticated);
    EXPECT_EQ(app.banner(), "");
    if (!c.confirms) {
      EXPECT_EQ(f.browserOpened, std::vector<std::string>{"https://example.test/authorize"});
    }
  }
}

TEST(AppNotifierSignInTool, AnExpiringCodeIsRenewedSixTimesThenGivenUp) {
  ToolFixture f;
  f.tool.script(R"({"login": {"steps": [
      {"outJson": {"type": "qr", "url": "https://example.test/qr", "expiresIn": 300}},
      {"outJson": {"type": "result", "status": "error", "code": "EXPIRED", "message": "The code ran out."}}],
      "exit": 1}})");
  AppNotifier& app = f.makeWithTool();
  app.bootstrap().ignore();
  ASSERT_TRUE(f.settle([&] { return app.status() == AppStatus::authenticated; }));
  app.approveFromStep(ApprovalSignIn::phone).ignore();
  ASSERT_TRUE(f.settle([&] { return f.measured.reasons.size() == 7 && !app.signingIn(); }));
  EXPECT_EQ(f.measured.reasons, std::vector<SignInEndReason>(7, SignInEndReason::expired));
  EXPECT_EQ(app.banner(), kCodeRanOut);
  EXPECT_EQ(app.status(), AppStatus::unauthenticated);
  int logins = 0;
  for (const auto& argv : f.tool.argvs()) logins += !argv.empty() && argv[0] == "login";
  EXPECT_EQ(logins, 7);
}

TEST(AppNotifierSignInTool, CancelStopsTheToolsSignIn) {
  ToolFixture f;
  f.tool.script(R"({"login": {"steps": [
      {"outJson": {"type": "code", "code": "ABCD-1234", "expiresIn": 120}}, {"sleepMs": 20000}], "exit": 0}})");
  AppNotifier& app = f.makeWithTool();
  app.bootstrap().ignore();
  ASSERT_TRUE(f.settle([&] { return app.status() == AppStatus::authenticated; }));
  app.approveFromStep(ApprovalSignIn::code).ignore();
  ASSERT_TRUE(f.settle([&] { return app.approvalCode() == "ABCD-1234"; }));
  app.cancelLogin();
  EXPECT_FALSE(app.signingIn());
  EXPECT_EQ(app.status(), AppStatus::unauthenticated);
  ASSERT_TRUE(f.settle([&] { return f.tool.allExited(); }));
  EXPECT_EQ(f.measured.reasons, std::vector<SignInEndReason>{SignInEndReason::cancelled});
  EXPECT_EQ(app.banner(), "");
}

}  // namespace
}  // namespace corvane
