#include "app/connectors/connectors_controller.h"

#include <algorithm>

#include "app/connectors/app_connectors_host.h"
#include "app/core/state_error.h"
#include "app/http/url.h"
#include "app/ws/ws_frame.h"
#include "ui/foundation/async.h"

namespace corvane {

namespace {

constexpr const char* kUnavailable = "Connections are unavailable. Try again.";

// The daemon refused an action; `detail` is what the page shows.
class ConnectorRefused : public Failure {
 public:
  using Failure::Failure;
};

class ConnectorState : public Failure {
 public:
  using Failure::Failure;
};

std::string textMember(const json::object& o, std::string_view key, const std::string& fallback = "") {
  auto* v = o.if_contains(key);
  if (!v || v->is_null()) return fallback;
  if (!v->is_string()) throw std::invalid_argument(std::string(key) + ": must be text");
  return std::string(v->get_string());
}

bool trueMember(const json::object& o, std::string_view key) {
  auto* v = o.if_contains(key);
  return v && v->is_bool() && v->get_bool();
}

std::optional<std::string> optionalText(const json::object& o, std::string_view key) {
  auto* v = o.if_contains(key);
  if (!v || !v->is_string()) return std::nullopt;
  return std::string(v->get_string());
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Only http and https addresses with a host go to the browser.
bool openable(const std::string& address) {
  try {
    Url u = Url::parse(address);
    return (u.scheme == "http" || u.scheme == "https") && !u.host.empty();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

ConnectorCard ConnectorCard::fromJson(const json::object& o) {
  ConnectorCard c;
  c.connector = textMember(o, "connector");
  c.name = textMember(o, "name");
  c.description = textMember(o, "description");
  c.state = textMember(o, "state", "not_connected");
  c.account = textMember(o, "account");
  c.custom = trueMember(o, "custom");
  c.reason = textMember(o, "reason");
  c.tools = trueMember(o, "tools");
  textMember(o, "auth");  // checked, not kept
  return c;
}

ConnectorsController::ConnectorsController(ConnectorsHost& host) : host_(host) {}

ConnectorsController::ConnectorsController(AppNotifier& app)
    : ownHost_(makeAppConnectorsHost(app)), host_(*ownHost_) {}

ConnectorsController::~ConnectorsController() = default;

std::optional<RestartableAgent> ConnectorsController::focusedRestartable() const {
  std::optional<ConnectorsHost::FocusedPane> pane = host_.focusedPane();
  if (!pane || !pane->agentId) return std::nullopt;
  std::optional<ConnectorsHost::MachineAgents> machine = host_.machineAgents(pane->machineId);
  if (!machine || machine->sharedWithUser) return std::nullopt;
  auto it = std::find_if(machine->agents.begin(), machine->agents.end(),
                         [&](const Agent& a) { return a.id == *pane->agentId; });
  if (it == machine->agents.end() || it->status == "stopped") return std::nullopt;
  const std::string engine = it->engine.value_or("");
  if (engine != "claude" && engine != "codex" && engine != "opencode") return std::nullopt;
  return RestartableAgent{*it, pane->machineId};
}

void ConnectorsController::dispose() {
  disposed_ = true;
  noticeTimer_.cancel();
  Controller::dispose();
}

void ConnectorsController::changed() {
  if (!disposed_) notifyListeners();
}

std::string ConnectorsController::failureText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ConnectorRefused& f) {
    return f.what();
  } catch (const ConnectorState& f) {
    return f.what();
  } catch (const WsStateError& f) {
    return f.what();
  } catch (const StateError& f) {
    return f.what();
  } catch (...) {
    return kUnavailable;
  }
}

void ConnectorsController::setNotice(std::string text) {
  notice_ = std::move(text);
  noticeTimer_.cancel();
  if (notice_.empty()) return;
  noticeTimer_ = startTimer(kNoticeFor, [this] {
    notice_.clear();
    changed();
  });
}

Future<json::object> ConnectorsController::ask(json::object payload) {
  auto target = host_.localMachineId();
  if (!target) throw ConnectorState("This computer is not connected yet.");
  std::optional<json::object> reply;
  std::optional<std::string> refusal;
  try {
    auto asking = host_.connectors(*target, std::move(payload));
    reply = co_await guard(std::move(asking));
  } catch (const WsRequestFailure& f) {
    if (f.detail() && !f.detail()->empty()) {
      refusal = *f.detail();
    } else if (f.error() == "SERVICE_UNAVAILABLE" || f.error() == "UNSUPPORTED") {
      refusal = "Update Corvane on this computer to use Connectors.";
    } else {
      refusal = kUnavailable;
    }
  }
  if (refusal) throw ConnectorRefused(*refusal);
  co_return std::move(*reply);
}

Future<void> ConnectorsController::refresh() {
  loading_ = true;
  changed();
  try {
    auto listing = ask({{"action", "list"}});
    json::object reply = co_await guard(std::move(listing));
    std::vector<ConnectorCard> cards;
    if (auto* list = reply.if_contains("connections"); list && list->is_array()) {
      for (const auto& entry : list->get_array()) {
        if (entry.is_object()) cards.push_back(ConnectorCard::fromJson(entry.get_object()));
      }
    }
    std::stable_sort(cards.begin(), cards.end(),
                     [](const ConnectorCard& a, const ConnectorCard& b) { return lower(a.name) < lower(b.name); });
    cards_ = std::move(cards);
    auto* signedIn = reply.if_contains("signed_in");
    signedIn_ = !(signedIn && signedIn->is_bool() && !signedIn->get_bool());
    shared_ = trueMember(reply, "shared");
    error_.reset();
  } catch (...) {
    error_ = failureText(std::current_exception());
  }
  loading_ = false;
  changed();
}

Future<void> ConnectorsController::follow(std::string name, json::object reply) {
  if (auto url = optionalText(reply, "authorize_url")) {
    bool opened = false;
    if (openable(*url)) {
      try {
        auto opening = host_.openInBrowser(*url);
        opened = co_await guard(std::move(opening));
      } catch (...) {
      }
    }
    if (!opened) {
      setNotice("Open this address to sign in to " + name + ": " + *url);
      changed();
    }
  }
  auto flow = optionalText(reply, "flow");
  if (!flow) co_return;
  MonoTime deadline = Loop::current().now() + kFollowFor;
  std::exception_ptr remembered;
  while (!disposed_ && Loop::current().now() < deadline) {
    auto pause = delay(kPollEvery);
    co_await guard(std::move(pause));
    json::object state;
    try {
      auto asking = ask({{"action", "flow"}, {"flow", *flow}});
      state = co_await guard(std::move(asking));
    } catch (const ConnectorRefused&) {
      throw;
    } catch (...) {
      remembered = std::current_exception();
      continue;
    }
    std::string s = optionalText(state, "state").value_or("");
    if (s == "connected") {
      setNotice(name + " connected. Your agents can use it now.");
      co_return;
    }
    if (s == "failed") {
      std::string reason = optionalText(state, "reason").value_or("");
      setNotice(name + ": " + (reason.empty() ? "The sign-in did not finish." : reason));
      co_return;
    }
  }
  if (remembered) std::rethrow_exception(remembered);
}

Future<void> ConnectorsController::connect(ConnectorCard card) {
  setNotice("");
  connecting_.insert(card.connector);
  changed();
  try {
    auto asking = ask({{"action", "connect"}, {"connector", card.connector}});
    json::object reply = co_await guard(std::move(asking));
    auto following = follow(card.name, std::move(reply));
    co_await guard(std::move(following));
  } catch (...) {
    setNotice(card.name + ": " + failureText(std::current_exception()));
  }
  connecting_.erase(card.connector);
  auto refreshing = refresh();
  co_await guard(std::move(refreshing));
  for (int i = 0; i < 5 && error_ && !disposed_; ++i) {
    auto pause = delay(kPollEvery);
    co_await guard(std::move(pause));
    auto again = refresh();
    co_await guard(std::move(again));
  }
}

Future<void> ConnectorsController::disconnect(ConnectorCard card) {
  try {
    auto asking = ask({{"action", "disconnect"}, {"connector", card.connector}});
    co_await guard(std::move(asking));
    setNotice(card.name + (shared_ ? " disconnected on all your computers." : " disconnected on this computer."));
  } catch (...) {
    setNotice(failureText(std::current_exception()));
  }
  auto refreshing = refresh();
  co_await guard(std::move(refreshing));
}

Future<std::optional<std::string>> ConnectorsController::addCustom(std::string name, std::string url,
                                                                    json::object headers) {
  json::object reply;
  std::optional<std::string> failed;
  try {
    json::object payload{{"action", "custom"}, {"name", name}, {"url", url}};
    payload["headers"] = std::move(headers);
    auto asking = ask(std::move(payload));
    reply = co_await guard(std::move(asking));
  } catch (...) {
    failed = failureText(std::current_exception());
  }
  if (failed) co_return failed;
  if (!optionalText(reply, "flow")) {
    setNotice(name + " added. Your agents can use it now.");
    auto refreshing = refresh();
    co_await guard(std::move(refreshing));
    co_return std::nullopt;
  }
  auto following = follow(name, std::move(reply));
  following.onComplete(guard([this, following, name] {
    if (following.hasError()) setNotice(name + ": " + failureText(following.error()));
    refresh().ignore();
  }));
  co_return std::nullopt;
}

}  // namespace corvane
