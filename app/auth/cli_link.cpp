#include "app/auth/cli_link.h"

#include <variant>

#include "app/auth/cli_json.h"
#include "app/auth/sign_in_errors.h"
#include "app/platform/ascii_text.h"

namespace corvane {

namespace {

using cli_json::optText;
using Answer = std::variant<boost::json::object, std::string>;  // the object, or an error text

std::string runFailure(const ProcessFailure& e) { return std::string("Could not run the Corvane CLI: ") + e.what(); }

// A run to completion whose last JSON object line is the answer.
Future<Answer> runForJson(const CorvaneCliRunner& runner, std::vector<std::string> args, std::string label) {
  std::optional<ProcessResult> result;
  std::string failure;
  try {
    result = co_await runner.run(std::move(args));
  } catch (const ProcessFailure& e) {
    failure = runFailure(e);
  }
  if (!result) co_return Answer(failure);
  std::optional<boost::json::object> answer;
  const std::string& out = result->stdoutText;
  for (size_t start = 0; start <= out.size();) {
    size_t nl = out.find('\n', start);
    if (nl == std::string::npos) nl = out.size();
    if (auto o = cli_json::objectOf(std::string_view(out).substr(start, nl - start))) answer = std::move(o);
    start = nl + 1;
  }
  if (answer) co_return Answer(std::move(*answer));
  std::string err(trimAscii(result->stderrText));
  if (err.empty()) err = std::string(trimAscii(result->stdoutText));
  if (err.empty()) err = label + " failed (exit " + std::to_string(result->exitCode) + ")";
  co_return Answer(err);
}

// A started run that gets `secret` and a line feed on its input, reports
// `stage` lines as progress and answers with its last other object line.
Future<Answer> runWithSecret(const CorvaneCliRunner& runner, std::vector<std::string> args, std::string secret,
                             std::string label, std::function<void(const std::string&)> onStage) {
  std::shared_ptr<ChildProcess> proc;
  std::string failure;
  try {
    proc = co_await runner.start(std::move(args));
  } catch (const ProcessFailure& e) {
    failure = runFailure(e);
  }
  if (!proc) co_return Answer(failure);
  proc->stderrLines().discard();
  proc->writeInput(secret + "\n");
  co_await proc->closeInput();
  std::optional<boost::json::object> answer;
  while (auto line = co_await proc->stdoutLines().next()) {
    auto o = cli_json::objectOf(replaceInvalidUtf8(*line));
    if (!o) continue;
    if (o->contains("stage")) {
      auto stage = cli_json::textOrNone(*o, "stage");
      if (stage && onStage) onStage(*stage);
      continue;
    }
    answer = std::move(o);
  }
  int code = co_await proc->exitCode();
  if (answer) co_return Answer(std::move(*answer));
  co_return Answer(code != 0 ? label + " failed (exit " + std::to_string(code) + ")" : label + " produced no result");
}

const std::string* errorOf(const Answer& a) { return std::get_if<std::string>(&a); }

}  // namespace

Future<CliLinkConnectResult> CliLink::connect(std::string machineId, std::string password,
                                              std::optional<std::string> displayName,
                                              std::function<void(const std::string& stage)> onStage) {
  std::vector<std::string> args{"link", "connect", machineId, "--stdin", "--json"};
  if (displayName && !displayName->empty()) args.push_back("--name=" + *displayName);
  Answer a = co_await runWithSecret(runner_, std::move(args), std::move(password), "corvane link connect",
                                    std::move(onStage));
  if (auto* e = errorOf(a)) co_return CliLinkConnectResult{*e, std::nullopt};
  const auto& o = std::get<boost::json::object>(a);
  if (cli_json::isTrue(o, "ok")) {
    auto id = optText(o, "machineId");
    optText(o, "fingerprint");
    co_return CliLinkConnectResult{std::nullopt, id.value_or(machineId)};
  }
  auto message = optText(o, "message");
  auto error = optText(o, "error");
  co_return CliLinkConnectResult{message ? message : error ? error : "corvane link connect failed", std::nullopt};
}

Future<RemotePasswordStatus> CliLink::remotePasswordStatus() {
  std::vector<std::string> args{"remote-password", "status", "--json"};
  Answer a = co_await runForJson(runner_, std::move(args), "corvane remote-password status");
  RemotePasswordStatus status;
  if (auto* e = errorOf(a)) {
    status.error = *e;
    co_return status;
  }
  const auto& o = std::get<boost::json::object>(a);
  status.hasPassword = cli_json::isTrue(o, "hasPassword");
  status.fingerprint = optText(o, "fingerprint");
  if (const auto* v = o.if_contains("setAt"); v && v->is_number()) {
    int64_t ms = v->is_double() ? static_cast<int64_t>(v->as_double()) : v->to_number<int64_t>();
    status.setAt = WallTime(std::chrono::milliseconds(ms));
  }
  co_return status;
}

Future<RemotePasswordSetResult> CliLink::setRemotePassword(std::string password) {
  std::vector<std::string> args{"remote-password", "set", "--stdin", "--json"};
  Answer a = co_await runWithSecret(runner_, std::move(args), std::move(password), "corvane remote-password set",
                                    nullptr);
  if (auto* e = errorOf(a)) co_return RemotePasswordSetResult{*e, std::nullopt};
  const auto& o = std::get<boost::json::object>(a);
  if (cli_json::isTrue(o, "ok")) co_return RemotePasswordSetResult{std::nullopt, optText(o, "fingerprint")};
  co_return RemotePasswordSetResult{optText(o, "error").value_or("corvane remote-password set failed"), std::nullopt};
}

Future<std::optional<std::string>> CliLink::clearRemotePassword() {
  std::vector<std::string> args{"remote-password", "clear", "--json"};
  Answer a = co_await runForJson(runner_, std::move(args), "corvane remote-password clear");
  if (auto* e = errorOf(a)) co_return *e;
  const auto& o = std::get<boost::json::object>(a);
  if (cli_json::isTrue(o, "ok")) co_return std::nullopt;
  co_return optText(o, "error").value_or("corvane remote-password clear failed");
}

std::string humanizeLinkError(const std::string& code, const std::string& label, std::optional<WallTime> retryAt,
                              WallTime now) {
  const std::string& m = label;
  if (code == "RATE_LIMITED") {
    if (!retryAt) return "Too many wrong attempts on " + m + ". Wait a few minutes and try again.";
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(*retryAt - now).count();
    // Ceiling of secs / 60 for whole seconds of either sign.
    int64_t n = secs > 0 ? (secs + 59) / 60 : -((-secs) / 60);
    if (n < 1) return "Too many wrong attempts on " + m + ". Try again now.";
    return "Too many wrong attempts on " + m + ". Try again in " + std::to_string(n) + " minute" +
           (n == 1 ? "" : "s") + ".";
  }
  const std::string closed = "CONNECTION_CLOSED:";
  if (code.rfind(closed, 0) == 0) {
    return "The connection closed unexpectedly (code " + code.substr(closed.size()) +
           ") before linking finished. Try again.";
  }
  if (code == "NO_REMOTE_PASSWORD") {
    return "Machine " + m + " has no remote password set. Ask its operator to run `corvane remote-password set` there first.";
  }
  if (code == "BAD_INTENT") {
    return "The connection request was malformed — this usually means a version mismatch. Update corvane on both "
           "machines and try again.";
  }
  if (code == "WRONG_PASSWORD") return "That password is wrong. Check it against the other machine and try again.";
  if (code == "BUSY") {
    return "Machine " + m + " is already handling another link attempt. Wait a moment and try again.";
  }
  if (code == "TIMEOUT") {
    return "Machine " + m + " didn't respond in time. Make sure it's running `corvane start` and reachable, then try again.";
  }
  if (code == "SEND_FAILED") {
    return "Could not reach the relay to start linking. Check your network connection and try again.";
  }
  if (code == "DERIVE_FAILED") {
    return "Could not process the password locally. Try again; if it persists, restart the app and retry.";
  }
  if (code == "SELECT_FAILED") {
    return "Could not find machine " + m + ", or it isn't reachable right now. Check that it has run `corvane start`.";
  }
  if (code == "PAIR_FAILED") {
    return "Linking failed on " + m + "'s side. Try again; if it persists, check its status there with `corvane status`.";
  }
  if (code == "PROTOCOL_ERROR") {
    return "Something unexpected happened during the handshake. Try again; if it persists, update corvane on the "
           "other machine.";
  }
  if (code == "CONNECTION_ERROR") return "Could not reach the relay. Check your network connection and try again.";
  return "Linking failed (" + code + "). Try again; if it persists, check the other machine is on the latest corvane "
         "version.";
}

}  // namespace corvane
