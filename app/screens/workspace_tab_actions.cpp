#include "app/screens/workspace_tab_actions.h"

#include "app/screens/swarm_commands.h"
#include "app/super_tabs/super_tab_client.h"
#include "app/super_tabs/super_tab_controller.h"

namespace corvane {

SharedTabMenu sharedTabMenu(const SharedTabMenuInput& in) {
  SharedTabMenu m;
  m.shared = in.ownedByMe.has_value() && !in.sharedTabsPending;
  m.owned = m.shared && *in.ownedByMe;
  const bool unsharedOffer = !in.ownedByMe && in.messagesOffered && !in.sharedTabsPending;
  m.canInvite = (m.owned && in.onSharingMachine) || unsharedOffer;
  m.canMoveHere = m.owned && !in.viewerDevice && in.onOtherMachine;
  return m;
}

TabMenuActions tabMenuActions(const TabMenuFacts& f, const std::string& tabId, const TabMenuBodies& b) {
  auto with = [&tabId](const std::function<void(const std::string&)>& run, bool offered) -> std::function<void()> {
    if (!run || !offered) return {};
    return [run, tabId] { run(tabId); };
  };
  TabMenuActions a;
  a.paused = f.paused;
  a.onRename = with(b.rename, true);
  a.onTogglePause = with(b.pause, f.enabled && f.pauseOffered);
  a.onInvite = with(b.invite, f.enabled && f.shared.canInvite);
  a.onShowMessages = with(b.showMessages, f.enabled && f.messagesOffered);
  a.onStopSharing = with(b.stopSharing, f.enabled && f.shared.shared && f.shared.owned);
  a.onMoveHere = with(b.moveHere, f.enabled && f.shared.canMoveHere);
  a.onLeave = with(b.leave, f.enabled && f.shared.shared && !f.shared.owned);
  return a;
}

TabMenuBodies tabMenuBodies(const SwarmCommandBodies& b, std::function<void(const std::string&)> pause) {
  return {.rename = b.rename,
          .pause = std::move(pause),
          .invite = b.invitePeople,
          .showMessages = b.showAgentMessages,
          .stopSharing = b.stopSharingTab,
          .moveHere = b.moveTabHere,
          .leave = b.leaveTab};
}

TabPauseFacts tabPauseFacts(const SuperTabClient* client, const Swarm& tab) {
  if (!client || !tab.superTabId) return {};
  std::shared_ptr<SuperTabController> c = client->peek(*tab.superTabId);
  if (!c) return {};
  std::shared_ptr<const SuperTabSnapshot> s = c->snapshot();
  return {.offered = c->sender().canWrite(), .paused = s && s->paused};
}

Future<void> pauseSuperTab(TabPauseHost host, std::string tabId) {
  SwarmPtr tab = host.tab ? host.tab(tabId) : nullptr;
  if (!tab || !tab->superTabId || !host.open) co_return;
  // A Swarm that cannot be opened ends here with the open's failure.
  Future<SwarmPauseTarget> opening = host.open(*tab->superTabId);
  SwarmPauseTarget target = co_await opening;
  const bool paused = target.paused && target.paused();
  std::optional<boost::json::object> result;
  if (target.command) {
    Future<std::optional<boost::json::object>> sent = target.command({{"type", "tab.pause"}, {"paused", !paused}});
    result = co_await sent;
  }
  if (result || !host.mounted || !host.mounted()) co_return;
  std::optional<std::string> failure = target.failureText ? target.failureText() : std::nullopt;
  if (host.showHint) host.showHint(failure && !failure->empty() ? *failure : std::string(kPauseFailed));
}

namespace {

Future<SwarmPauseTarget> openForPause(SuperTabClient& client, std::string swarmId) {
  Future<std::shared_ptr<SuperTabController>> opening = client.open(swarmId);
  std::shared_ptr<SuperTabController> opened = co_await opening;
  std::weak_ptr<SuperTabController> weak = opened;
  SwarmPauseTarget t;
  t.paused = [weak] {
    auto c = weak.lock();
    auto s = c ? c->snapshot() : nullptr;
    return s && s->paused;
  };
  t.command = [weak](boost::json::object command) -> Future<std::optional<boost::json::object>> {
    auto c = weak.lock();
    if (!c) return Future<std::optional<boost::json::object>>::ready(std::optional<boost::json::object>());
    return c->sender().command(std::move(command));
  };
  t.failureText = [weak]() -> std::optional<std::string> {
    auto c = weak.lock();
    if (!c) return std::nullopt;
    if (c->sender().operationError()) return c->sender().operationError();
    return c->errorText();
  };
  co_return t;
}

}  // namespace

std::function<Future<SwarmPauseTarget>(const std::string&)> swarmPauseOpener(SuperTabClient& client) {
  return [&client](const std::string& swarmId) { return openForPause(client, swarmId); };
}

}  // namespace corvane
