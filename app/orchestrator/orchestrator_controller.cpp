#include "app/orchestrator/orchestrator_controller.h"

#include <boost/json/serialize.hpp>

#include <cmath>
#include <limits>

#include "app/core/json_rules.h"
#include "app/core/secure_random.h"
#include "app/core/state_error.h"
#include "app/core/text_units.h"
#include "app/platform/ascii_text.h"

namespace corvane {

using json_rules::anyString;
using json_rules::field;
using json_rules::isTrue;

namespace {

std::string textOr(const json::object& o, std::string_view key, std::string fallback) {
  return anyString(field(o, key)).value_or(std::move(fallback));
}

std::optional<int64_t> integerOf(const json::value& v) {
  if (v.is_int64()) return v.as_int64();
  if (v.is_uint64()) return static_cast<int64_t>(v.as_uint64());
  return std::nullopt;
}

// A fraction is truncated; a double past the int64 range is held at its end.
std::optional<int64_t> revisionOf(const json::object& project) {
  const json::value& v = field(project, "revision");
  if (auto whole = integerOf(v)) return whole;
  if (!v.is_double()) return std::nullopt;
  const double d = v.as_double();
  if (std::isnan(d)) return 0;
  if (d >= 0x1p63) return std::numeric_limits<int64_t>::max();
  if (d < -0x1p63) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

std::vector<json::object> objectsOf(const json::value& list) {
  std::vector<json::object> out;
  if (!list.is_array()) return out;
  for (const json::value& v : list.as_array())
    if (v.is_object()) out.push_back(v.as_object());
  return out;
}

}  // namespace

std::string orchestratorRequestId() { return toLowerHex(secureRandomString(16)); }

std::string orchestratorFailureText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const StateError& e) {
    return std::string("Bad state: ") + e.what();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// ---- tasks ------------------------------------------------------------------

std::optional<OrchestratorTask> OrchestratorTask::from(const json::object& entry) {
  auto id = anyString(field(entry, "id"));
  if (!id) return std::nullopt;
  return OrchestratorTask(entry, std::move(*id));
}

std::string OrchestratorTask::title() const { return textOr(o_, "title", id_); }
std::string OrchestratorTask::state() const { return textOr(o_, "state", "queued"); }

int64_t OrchestratorTask::attempt() const {
  return integerOf(field(o_, "attempt")).value_or(1);
}

std::optional<std::string> OrchestratorTask::agentId() const { return anyString(field(o_, "agentId")); }
std::string OrchestratorTask::corvane() const { return textOr(o_, "corvane", ""); }
std::string OrchestratorTask::summary() const { return textOr(o_, "summary", ""); }
bool OrchestratorTask::uncertain() const { return isTrue(field(o_, "uncertain")); }

bool OrchestratorTask::hasViewer() const {
  const json::value& v = field(o_, "hasViewer");
  return !(v.is_bool() && !v.get_bool());
}

std::vector<std::string> OrchestratorTask::artifacts() const {
  std::vector<std::string> paths;
  for (const json::object& a : objectsOf(field(o_, "artifacts")))
    if (auto path = anyString(field(a, "path"))) paths.push_back(*path);
  return paths;
}

std::optional<json::object> OrchestratorTask::runtime() const {
  const json::value& v = field(o_, "runtime");
  if (!v.is_object()) return std::nullopt;
  return v.as_object();
}

std::optional<std::string> OrchestratorTask::error() const {
  if (auto own = anyString(field(o_, "error"))) return own;
  return anyString(field(field(o_, "runtime"), "error"));
}

std::optional<std::string> OrchestratorTask::viewerUrl() const {
  return anyString(field(field(o_, "runtime"), "viewerUrl"));
}

std::string OrchestratorTask::viewerName() const {
  return anyString(field(field(o_, "runtime"), "viewerName")).value_or(title());
}

// ---- the controller -----------------------------------------------------------

OrchestratorController::OrchestratorController(std::string id, Request request,
                                               std::function<std::string()> newMessageId)
    : id_(std::move(id)), request_(std::move(request)), newMessageId_(std::move(newMessageId)) {}

std::string OrchestratorController::state() const {
  return project_ ? textOr(*project_, "state", "connecting") : "connecting";
}

std::optional<std::string> OrchestratorController::directorId() const {
  return project_ ? anyString(field(*project_, "directorId")) : std::nullopt;
}

bool OrchestratorController::canChat() const {
  const std::string s = state();
  return directorId() && (s == "active" || s == "completed");
}

bool OrchestratorController::directorWorking() const {
  return project_ && isTrue(field(*project_, "directorWorking"));
}

std::vector<json::object> OrchestratorController::messages() const {
  return project_ ? objectsOf(field(*project_, "messages")) : std::vector<json::object>{};
}

std::vector<OrchestratorTask> OrchestratorController::tasks() const {
  std::vector<OrchestratorTask> out;
  if (!project_) return out;
  for (const json::object& entry : objectsOf(field(*project_, "tasks")))
    if (auto task = OrchestratorTask::from(entry)) out.push_back(std::move(*task));
  return out;
}

void OrchestratorController::tell() {
  if (!disposed_) notifyListeners();
}

void OrchestratorController::fail(std::exception_ptr error) {
  if (disposed_) return;
  error_ = orchestratorFailureText(error);
  tell();
}

void OrchestratorController::apply(const json::object& reply) {
  if (disposed_) return;
  if (const json::value* refusal = reply.if_contains("error")) {
    if (auto detail = anyString(field(reply, "detail"))) throw StateError(*detail);
    throw StateError(refusal->is_string() ? std::string(refusal->get_string()) : json::serialize(*refusal));
  }
  const json::value& p = field(reply, "project");
  if (p.is_object()) {
    const json::object& next = p.as_object();
    const int64_t current = project_ ? revisionOf(*project_).value_or(-1) : -1;
    if (anyString(field(next, "id")) == id_ && revisionOf(next).value_or(0) >= current) project_ = next;
  }
  error_.reset();
  tell();
}

Future<void> OrchestratorController::read() {
  std::exception_ptr failure;
  try {
    auto asking = request_(json::object{{"action", "status"}, {"id", id_}});
    json::object reply = co_await guard(std::move(asking));
    apply(reply);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) fail(failure);
}

Future<void> OrchestratorController::refresh() {
  if (inFlightRead_) return *inFlightRead_;
  if (disposed_) return readyVoid();
  Future<void> reading = read();
  if (reading.isComplete()) return reading;
  inFlightRead_ = reading;
  reading.onComplete(guard([this, state = reading.state()] {
    if (inFlightRead_ && inFlightRead_->state() == state) inFlightRead_.reset();
  }));
  return reading;
}

void OrchestratorController::watch() {
  if (disposed_) return;
  if (watchers_++ > 0) return;
  refresh().ignore();
  pollTimer_ = startPeriodic(kPollEvery, [this](int64_t) { refresh().ignore(); });
}

void OrchestratorController::unwatch() {
  if (watchers_ == 0) return;
  if (--watchers_ > 0) return;
  pollTimer_.cancel();
  changeTimer_.cancel();
}

void OrchestratorController::changed() {
  if (disposed_ || watchers_ == 0 || changeTimer_.isActive()) return;
  changeTimer_ = startTimer(kChangeFold, [this] {
    changeTimer_.detach();
    refresh().ignore();
  });
}

Future<bool> OrchestratorController::send(std::string text) {
  if (sending_ || disposed_ || trimWhiteSpace(text).empty()) co_return false;
  if (text != pendingText_) {
    pendingMessageId_ = newMessageId_();
    pendingText_ = text;
  }
  sending_ = true;
  tell();
  std::exception_ptr failure;
  try {
    auto asking = request_(
        json::object{{"action", "message"}, {"id", id_}, {"messageId", *pendingMessageId_}, {"text", text}});
    json::object reply = co_await guard(std::move(asking));
    apply(reply);
  } catch (...) {
    failure = std::current_exception();
  }
  if (disposed_) co_return !failure;
  if (failure) {
    error_ = orchestratorFailureText(failure);
    sending_ = false;
    tell();
    co_return false;
  }
  pendingMessageId_.reset();
  pendingText_.reset();
  if (draft_ == text) draft_.clear();
  sending_ = false;
  tell();
  co_return true;
}

Future<bool> OrchestratorController::perform(std::string action, std::optional<std::string> taskId) {
  if (performing_ || disposed_) co_return false;
  performing_ = true;
  tell();
  json::object payload{{"action", action}, {"id", id_}};
  if (taskId) payload["taskId"] = *taskId;
  std::exception_ptr failure;
  try {
    auto asking = request_(std::move(payload));
    json::object reply = co_await guard(std::move(asking));
    apply(reply);
  } catch (...) {
    failure = std::current_exception();
  }
  if (disposed_) co_return !failure;
  performing_ = false;
  if (failure) error_ = orchestratorFailureText(failure);
  tell();
  co_return !failure;
}

void OrchestratorController::dispose() {
  disposed_ = true;
  pollTimer_.cancel();
  changeTimer_.cancel();
  inFlightRead_.reset();
  Controller::dispose();
}

}  // namespace corvane
