#include "app/auth/cli_login.h"

#include "app/auth/cli_json.h"
#include "app/auth/web_address.h"
#include "app/platform/ascii_text.h"
#include "ui/foundation/async.h"

namespace corvane {

struct CliLogin::Inner {
  explicit Inner(const CorvaneCliRunner& r) : runner(r) {}
  const CorvaneCliRunner& runner;
  std::shared_ptr<ChildProcess> process;
  int64_t attempt = 0;
  ValueNotifier<std::string> waiting;
};

namespace {

using cli_json::intOrNone;
using cli_json::textOrNone;

struct Callbacks {
  std::function<void(const std::string&)> onAuthorizeUrl;
  SignInCodeShown onCode;
  SignInConfirm onConfirm;
  SignInQrShown onQr;
};

constexpr const char* kCancelled = "Sign-in was cancelled.";

// Clears the attempt's process slot and waiting message however it ends. An
// attempt that fails early (a callback raised, the output was not UTF-8)
// stops its tool too: with the slot cleared nothing else could.
struct AttemptCleanup {
  std::shared_ptr<CliLogin::Inner> inner;
  int64_t attempt;
  std::shared_ptr<ChildProcess> process;
  ~AttemptCleanup() {
    if (process && !process->hasExited()) process->terminate();
    if (process && inner->process == process) inner->process.reset();
    if (inner->attempt == attempt) inner->waiting.setValue("");
  }
};

Future<void> signIn(std::shared_ptr<CliLogin::Inner> in, std::vector<std::string> extra, Callbacks cb) {
  const bool codeOrPhone = cb.onQr || cb.onCode;
  const int64_t attempt = ++in->attempt;
  AttemptCleanup cleanup{in, attempt, nullptr};
  auto current = [&] { return in->attempt == attempt; };

  std::vector<std::string> args{"login", "--force", "--json"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back("--entry-point=desktop");
  std::shared_ptr<ChildProcess> proc;
  std::string startError;
  try {
    proc = co_await in->runner.start(std::move(args));
  } catch (const std::exception& e) {
    startError = e.what();
  }
  if (!proc) throw CliNotAvailableException("Could not run the corvane CLI: " + startError);
  if (!current()) {
    proc->stdoutLines().discard();
    proc->stderrLines().discard();
    proc->terminate();
    throw StateError(kCancelled);
  }
  in->process = proc;
  cleanup.process = proc;
  proc->stderrLines().discard();

  bool tooOld = false;
  bool refusedLink = false;
  bool success = false;
  bool gotResult = false;
  std::optional<std::string> resultMessage;
  std::optional<std::string> resultCode;
  while (auto line = co_await proc->stdoutLines().next()) {
    if (!current()) continue;
    if (!isValidUtf8(*line)) {
      proc->stdoutLines().discard();
      throw std::runtime_error("The corvane CLI wrote output that is not valid UTF-8");
    }
    auto event = cli_json::objectOf(*line);
    if (!event) continue;
    std::string type = textOrNone(*event, "type").value_or("");
    if (type != "waiting") in->waiting.setValue("");
    if (type == "waiting") {
      auto message = textOrNone(*event, "message");
      if (message && !message->empty()) in->waiting.setValue(*message);
    } else if (type == "authorize_url") {
      if (codeOrPhone) {
        // The tool ignored the requested mode: it is too old for it.
        if (!proc->hasExited()) proc->terminate();
        tooOld = true;
      } else if (auto url = textOrNone(*event, "url")) {
        if (isOpenableWebAddress(*url)) {
          if (cb.onAuthorizeUrl) cb.onAuthorizeUrl(*url);
        } else {
          // Never hand anything but a web address to the browser.
          refusedLink = true;
          if (!proc->hasExited()) proc->terminate();
        }
      }
    } else if (type == "qr") {
      auto url = textOrNone(*event, "url");
      if (url && cb.onQr) cb.onQr(*url, intOrNone(*event, "expiresIn").value_or(120));
    } else if (type == "code") {
      auto code = textOrNone(*event, "code");
      if (code && cb.onCode) cb.onCode(*code, intOrNone(*event, "expiresIn").value_or(120));
    } else if (type == "confirm") {
      auto email = textOrNone(*event, "email");
      bool answer = false;
      if (email && cb.onConfirm) answer = co_await cb.onConfirm(*email);
      if (current()) proc->writeInput(answer ? "yes\n" : "no\n");
    } else if (type == "result") {
      gotResult = true;
      success = textOrNone(*event, "status") == "success";
      resultMessage = textOrNone(*event, "message");
      resultCode = textOrNone(*event, "code");
    }
  }
  const int exitCode = co_await proc->exitCode();
  if (!current()) throw StateError(kCancelled);
  if (tooOld) {
    throw PhoneSignInException("CLI_TOO_OLD", std::string("This computer's Corvane CLI is too old to sign in with ") +
                                                  (cb.onCode ? "a code" : "a phone") +
                                                  ". Continue with Google or Apple, or update Corvane.");
  }
  if (refusedLink) {
    throw SignInException("UNSAFE_SIGN_IN_LINK",
                          "The corvane CLI sent a sign-in link that is not a web address, so it was not opened.");
  }
  if (success) co_return;
  std::string message = resultMessage.value_or(exitCode == 0 ? "Sign-in did not complete." : kCancelled);
  if (codeOrPhone) {
    if (resultCode) throw PhoneSignInException(*resultCode, message);
    throw StateError(message);
  }
  if (gotResult && !resultCode) throw StateError(message);
  throw SignInException(resultCode.value_or("NO_RESULT"), message);
}

Future<void> drain(LineQueue& lines) {
  for (;;) {
    auto line = co_await lines.next();
    if (!line) break;
  }
}

Future<int> finishLogout(std::shared_ptr<ChildProcess> proc) {
  Future<void> out = drain(proc->stdoutLines());
  Future<void> err = drain(proc->stderrLines());
  out.ignore();
  err.ignore();
  co_await out;
  co_await err;
  co_return co_await proc->exitCode();
}

Future<void> runLogout(const CorvaneCliRunner& runner) {
  std::vector<std::string> args{"logout", "--from-sign-out-button"};
  std::shared_ptr<ChildProcess> proc;
  std::string startError;
  try {
    proc = co_await runner.start(std::move(args));
  } catch (const std::exception& e) {
    startError = e.what();
  }
  if (!proc) throw CliNotAvailableException("Could not run the corvane CLI: " + startError);
  bool timedOut = false;
  int code = 0;
  Future<int> bounded = withTimeout(finishLogout(proc), runner.runTimeout());
  try {
    code = co_await bounded;
  } catch (const TimeoutError&) {
    timedOut = true;
  }
  if (timedOut) {
    co_await stopChild(proc, std::chrono::seconds(1));
    throw StateError("Sign-out took too long. Try again.");
  }
  if (code != 0) throw StateError("Could not finish signing out. Try again.");
}

std::string lastNonBlankLine(const std::string& text) {
  std::string all(trimAscii(text));
  std::string last;
  size_t start = 0;
  while (start <= all.size()) {
    size_t nl = all.find('\n', start);
    if (nl == std::string::npos) nl = all.size();
    std::string line(trimAscii(std::string_view(all).substr(start, nl - start)));
    if (!line.empty()) last = line;
    start = nl + 1;
  }
  return last;
}

Future<CliAuthStatus> runStatus(const CorvaneCliRunner& runner) {
  std::vector<std::string> args{"auth", "status", "--json"};
  std::optional<ProcessResult> result;
  std::string runError;
  try {
    result = co_await runner.run(std::move(args));
  } catch (const std::exception& e) {
    runError = e.what();
  }
  if (!result) throw CliNotAvailableException("Could not run the corvane CLI: " + runError);
  std::string line = lastNonBlankLine(result->stdoutText);
  if (line.empty()) {
    std::string err(trimAscii(result->stderrText));
    throw CliNotAvailableException("Could not run the corvane CLI (" +
                                   (err.empty() ? "exit " + std::to_string(result->exitCode) : err) +
                                   "). Make sure it is installed and try again.");
  }
  boost::json::value v = boost::json::parse(line);
  if (!v.is_object()) throw std::runtime_error("The corvane CLI status is not a JSON object");
  const boost::json::object& o = v.as_object();
  CliAuthStatus status;
  status.loggedIn = cli_json::isTrue(o, "loggedIn");
  status.machineId = cli_json::optText(o, "machineId");
  cli_json::optText(o, "computerId");
  cli_json::optText(o, "ombrixEnv");
  co_return status;
}

char hexDigit(int v) { return "0123456789ABCDEF"[v & 15]; }

}  // namespace

CliLogin::CliLogin(const CorvaneCliRunner& runner) : inner_(std::make_shared<Inner>(runner)) {}
CliLogin::~CliLogin() = default;

ValueNotifier<std::string>& CliLogin::waiting() { return inner_->waiting; }

Future<void> CliLogin::login(std::function<void(const std::string& url)> onAuthorizeUrl,
                             std::optional<SignInProvider> provider) {
  std::vector<std::string> extra;
  if (provider) {
    extra.push_back("--");
    extra.push_back(*provider == SignInProvider::apple ? "apple" : "google");
  }
  return signIn(inner_, std::move(extra), Callbacks{std::move(onAuthorizeUrl), nullptr, nullptr, nullptr});
}

Future<void> CliLogin::loginWithCode(SignInCodeShown onCode, SignInConfirm onConfirm) {
  return signIn(inner_, {"--code"}, Callbacks{nullptr, std::move(onCode), std::move(onConfirm), nullptr});
}

Future<void> CliLogin::loginWithPhone(SignInConfirm onConfirm, SignInQrShown onQr) {
  return signIn(inner_, {"--qr"}, Callbacks{nullptr, nullptr, std::move(onConfirm), std::move(onQr)});
}

void CliLogin::cancel() {
  ++inner_->attempt;
  inner_->waiting.setValue("");
  auto proc = std::move(inner_->process);
  inner_->process.reset();
  if (proc) proc->terminate();
}

Future<void> CliLogin::logout() { return runLogout(inner_->runner); }

Future<CliAuthStatus> CliLogin::checkStatus() { return runStatus(inner_->runner); }

std::string encodeQueryComponent(std::string_view text) {
  std::string encoded;
  for (unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (plain || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded += static_cast<char>(c);
    } else if (c == ' ') {
      encoded += '+';
    } else {
      encoded += '%';
      encoded += hexDigit(c >> 4);
      encoded += hexDigit(c);
    }
  }
  return encoded;
}

std::string phoneSignInLink(const std::string& code, const std::string& webHost) {
  return "https://" + webHost + "/signin#k=" + encodeQueryComponent(code);
}

}  // namespace corvane
