#include "app/state/task_delivery.h"

#include "app/core/text_pattern.h"
#include "app/core/text_units.h"

namespace corvane {

namespace {

const TextPattern& deliveryCodexComposer() {
  static const TextPattern p("^\\s*\u203A(?:\\s|$)");
  return p;
}
const TextPattern& deliveryCodexMenuRow() {
  static const TextPattern p("^\\s*[\u203A>]?\\s*[0-9]+\\.\\s");
  return p;
}
const TextPattern& deliveryCodexUpdating() {
  static const TextPattern p(
      "(?m)^\\s*[\u203A>]?\\s*1\\. Update now|Updating Codex via|Update ran successfully! Please restart Codex\\.");
  return p;
}

bool deliveryComposerIsLast(const std::vector<std::string>& lines) {
  std::optional<std::size_t> last;
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (deliveryCodexComposer().find(lines[i]) && !deliveryCodexMenuRow().find(lines[i])) {
      last = i;
      break;
    }
  }
  if (!last) return false;
  int filled = 0;
  for (std::size_t i = *last + 1; i < lines.size(); ++i) {
    if (trimWhiteSpace(lines[i]).empty()) continue;
    if (deliveryCodexMenuRow().find(lines[i])) return false;
    ++filled;
  }
  return filled <= 3;
}

}  // namespace

CodexStartup codexStartup(const std::vector<std::string>& lines) {
  if (deliveryComposerIsLast(lines)) return CodexStartup::ready;
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) joined += '\n';
    joined += lines[i];
  }
  if (deliveryCodexUpdating().find(joined)) return CodexStartup::updating;
  return CodexStartup::waiting;
}

struct TaskDelivery::Wait {
  std::string machineId;
  std::string agentId;
  DeliveryTerminalPtr terminal;
  StillWanted stillWanted;
  Completer<DeliveryTerminalPtr> done;
  bool ended = false;
  Timer limit;
  Timer settle;
  bool hasCandidate = false;
  DeliveryTerminalPtr candidate;
  DeliveryTerminalPtr watched;
  bool watchingPane = false;
  bool tookOver = false;
  ListenerSubscription appListener;
  ListenerSubscription sessionListener;
  ListenerSubscription screenListener;
};

Future<DeliveryTerminalPtr> TaskDelivery::readySession(std::string machineId, std::string agentId,
                                                       DeliveryTerminalPtr terminal, StillWanted stillWanted) {
  auto wait = std::make_shared<Wait>();
  wait->machineId = std::move(machineId);
  wait->agentId = std::move(agentId);
  wait->terminal = std::move(terminal);
  wait->stillWanted = std::move(stillWanted);
  std::weak_ptr<Wait> weak = wait;
  wait->limit = loop_.startTimer(kReadyLimit, guard([this, weak] {
    if (auto w = weak.lock()) {
      w->limit.detach();  // this task is running
      finish(w, nullptr);
    }
  }));
  wait->appListener = ListenerSubscription(host_.appState(), guard([this, weak] {
    if (auto w = weak.lock()) check(w);
  }));
  Future<DeliveryTerminalPtr> answer = wait->done.future();
  waits_.insert(wait);
  check(wait);
  return answer;
}

void TaskDelivery::finish(const std::shared_ptr<Wait>& wait, DeliveryTerminalPtr answer) {
  if (wait->ended) return;
  wait->ended = true;
  wait->limit.cancel();
  wait->settle.cancel();
  wait->appListener.cancel();
  wait->sessionListener.cancel();
  wait->screenListener.cancel();
  std::shared_ptr<Wait> keep = wait;
  waits_.erase(keep);
  keep->done.complete(std::move(answer));
}

void TaskDelivery::check(const std::shared_ptr<Wait>& wait) {
  if (wait->ended) return;
  if (wait->stillWanted && !wait->stillWanted()) return finish(wait, nullptr);
  if (wait->terminal && wait->terminal->closed()) return finish(wait, nullptr);
  if (!wait->terminal && wait->watchingPane && host_.paneSessions(wait->machineId, wait->agentId).empty()) {
    return finish(wait, nullptr);
  }
  DeliveryTerminalPtr ready = readiness(wait);
  if (wait->ended) return;
  if (wait->hasCandidate && ready == wait->candidate) return;
  wait->settle.cancel();
  wait->hasCandidate = true;
  wait->candidate = ready;
  if (!ready) return;
  std::weak_ptr<Wait> weak = wait;
  wait->settle = loop_.startTimer(kSettle, guard([this, weak] {
    auto w = weak.lock();
    if (!w || w->ended) return;
    w->settle.detach();  // this task is running
    DeliveryTerminalPtr still = readiness(w);
    if (w->ended) return;
    if (still && still == w->candidate) return finish(w, still);
    w->hasCandidate = false;
    w->candidate = nullptr;
    check(w);
  }));
}

DeliveryTerminalPtr TaskDelivery::readiness(const std::shared_ptr<Wait>& wait) {
  std::optional<Agent> agent = host_.listedAgent(wait->machineId, wait->agentId);
  if (!agent || agent->launchState != "ready") return nullptr;
  DeliveryTerminalPtr session = wait->terminal;
  if (!session) {
    auto panes = host_.paneSessions(wait->machineId, wait->agentId);
    if (!panes.empty()) session = panes.front();
    wait->watchingPane = session != nullptr;
  }
  if (!session) return nullptr;
  if (session != wait->watched) {
    wait->watched = session;
    std::weak_ptr<Wait> weak = wait;
    auto recheck = guard([this, weak] {
      if (auto w = weak.lock()) check(w);
    });
    wait->sessionListener = ListenerSubscription(*session, recheck);
    wait->screenListener = ListenerSubscription(session->screen(), recheck);
  }
  if (session->acceptsInput()) {
    if (agent->engine != std::optional<std::string>("codex")) return session;
    switch (codexStartup(session->screenLines())) {
      case CodexStartup::ready:
        return session;
      case CodexStartup::updating:
        wait->limit.cancel();  // an update has no time limit
        return nullptr;
      case CodexStartup::waiting:
        return nullptr;
    }
  }
  if (session->lostControl() && !wait->tookOver) {
    wait->tookOver = true;
    host_.log("attach", false, "taking control of " + wait->agentId + " to hand it its files");
    Future<void> reopening = session->reopenWithForce();
    std::weak_ptr<Wait> weak = wait;
    reopening.onComplete(guard([this, weak] {
      if (auto w = weak.lock()) check(w);
    }));
  }
  return nullptr;
}

// False also when the send throws.
Future<bool> TaskDelivery::sendThroughComposer(DeliveryTerminalPtr session, std::string text) {
  try {
    auto sending = guard(session->sendComposerText(text));
    bool sent = co_await sending;
    co_return sent;
  } catch (...) {
  }
  co_return false;
}

Future<std::optional<std::string>> TaskDelivery::deliverAttachedTask(std::string agentId,
                                                                     std::vector<DeliveryFile> files,
                                                                     std::string machineId, std::string text,
                                                                     DeliveryTerminalPtr terminal,
                                                                     StillWanted stillWanted) {
  host_.log("attach", false, "waiting on " + agentId + " for " + std::to_string(files.size()) + " file(s)");
  auto waiting = guard(readySession(machineId, agentId, terminal, stillWanted));
  DeliveryTerminalPtr session = co_await waiting;
  if (!session) {
    host_.log("attach", true, agentId + " never took input");
    co_return "The corvane did not open in time. Attach the files in its pane.";
  }
  for (const DeliveryFile& file : files) {
    if (stillWanted && !stillWanted()) co_return "Attachment delivery stopped.";
    bool pasted = false;
    try {
      auto pasting = guard(session->pasteFile(file.name, file.bytes));
      pasted = co_await pasting;
      if (pasted) {
        auto spacing = guard(session->pasteText(" "));
        pasted = co_await spacing;
      }
    } catch (...) {
      pasted = false;
    }
    if (!pasted) {
      host_.log("attach", true, file.name + " did not reach " + agentId);
      co_return "Could not attach " + file.name + ". Attach it in the pane.";
    }
  }
  host_.log("attach", false, std::to_string(files.size()) + " file(s) in " + agentId + "; sending task");
  if (trimWhiteSpace(text).empty()) co_return std::nullopt;
  if (stillWanted && !stillWanted()) co_return "The files are attached, but the task was not sent.";
  auto sending = guard(sendThroughComposer(session, text));
  bool sent = co_await sending;
  if (!sent) co_return "The files are attached, but the task was not sent.";
  co_return std::nullopt;
}

Future<std::optional<std::string>> TaskDelivery::deliverTask(std::string agentId, std::string machineId,
                                                             StillWanted stillWanted, std::string text) {
  auto waiting = guard(readySession(machineId, agentId));
  DeliveryTerminalPtr session = co_await waiting;
  if (!session) {
    host_.log("route", true, agentId + " never took input");
    co_return "The corvane did not open in time. Nothing was sent.";
  }
  if (stillWanted && !stillWanted()) co_return "Nothing was sent.";
  auto sending = guard(sendThroughComposer(session, text));
  bool sent = co_await sending;
  if (!sent) co_return "The task did not reach the corvane. Send it from its pane.";
  co_return std::nullopt;
}

Future<std::optional<std::string>> TaskDelivery::sendTaskToSession(std::string machineId, std::string agentId,
                                                                   std::string text, StillWanted stillWanted) {
  auto resuming = guard(host_.resumeStoppedSession(machineId, agentId));
  std::optional<std::string> refused = co_await resuming;
  if (refused) co_return refused;
  if (stillWanted && !stillWanted()) co_return "Nothing was sent.";
  host_.bringSessionForward(machineId, agentId);
  auto delivering = guard(deliverTask(agentId, machineId, stillWanted, std::move(text)));
  std::optional<std::string> answer = co_await delivering;
  co_return answer;
}

}  // namespace corvane
