// A terminal pane on a live shell: the fake daemon's terminal host runs a
// shell on a pseudo-terminal in this process, a daemon connection carries
// its stream, and one pane shows it in a window. For looking at the pane.
//
//   terminal-pane-demo [--type TEXT] [--theme dark|light|tango|matchApp] [--quit-after SECONDS]
//                      [--taken-over yes] [--find yes]
//
// --type types TEXT (then Enter) into the pane once the shell is up;
// --taken-over acts as if another client took the terminal after that;
// --find opens the find bar.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/shared/app_theme.h"
#include "app/terminal/pane/terminal_panel.h"
#include "app/terminal/terminal_session.h"
#include "app/terminal/terminal_session_registry.h"
#include "app/ws/ws_conn.h"
#include "tools/fake_daemon/fake_daemon.h"
#include "tools/fake_daemon/fake_terminal_host.h"
#include "ui/qt/qt_program.h"
#include "ui/widgets/snack_bar.h"

namespace corvane {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

struct Demo {
  fake::FakeDaemon daemon;
  fake::FakeTerminalHost host{daemon, {.command = {"/bin/bash", "--norc", "--noprofile", "-i"}}};
  TerminalSessionRegistry registry;
  std::shared_ptr<WsConn> conn;
  std::unique_ptr<TerminalSession> session;
  std::string typed;
  bool takenOver = false, findOpen = false;
  Timer typeTimer, quitTimer, takeTimer, findTimer;

  void start(ui::QtProgram& program, std::optional<TerminalThemeChoice> theme, double quitAfter) {
    if (theme) terminalThemeStore().set(*theme);
    WsConnParams p;
    p.localWsUri = daemon.wsUrl();
    p.machineId = "machine-1";
    p.onEvent = [this](json::object frame) -> Future<void> {
      auto* t = frame.if_contains("type");
      auto* payload = frame.if_contains("payload");
      registry.dispatchEvent(t && t->is_string() ? std::string(t->get_string()) : "",
                             payload && payload->is_object() ? payload->get_object() : json::object());
      return readyVoid();
    };
    conn = std::make_shared<WsConn>(std::move(p));
    conn->setOnBinary([this](std::string bytes) {
      registry.dispatchBinary(ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
      return readyVoid();
    });
    conn->connect().ignore();
    session = std::make_unique<TerminalSession>(
        TerminalSessionOptions{.agentId = "a1", .name = "shell", .engine = "terminal", .machineId = "machine-1"},
        TerminalSessionCallbacks{
            .requestRedial = [this] { return conn->forceReconnect(); },
            .sendControl = [this](std::string type,
                                  json::object payload) { return conn->sendTerminalFrame(type, std::move(payload)); },
            .sendBinary =
                [this](TerminalBinaryFrame frame) {
                  std::optional<Bytes> bytes = encodeTerminalLocal(frame);
                  if (!bytes) return Future<bool>::ready(false);
                  return conn->sendTerminalBinary(std::string(bytes->begin(), bytes->end()));
                }});
    registry.add(*session);
    openWhenReady().ignore();
    showWindow(program).ignore();
    program.binding().runApp(ui::make<BrightnessScope>(BrightnessScope::Args{
        .child = ui::make<ui::SnackBarMessenger>(
            {.child = ui::make<TerminalPanel>(TerminalPanelArgs{.session = session.get(),
                                                                 .focused = true,
                                                                 .agentLocal = true,
                                                                 .workingFolder = currentFolder()})})}));
    if (quitAfter > 0)
      quitTimer = Loop::current().startTimer(std::chrono::milliseconds(static_cast<int64_t>(quitAfter * 1000)),
                                             [&program] { program.quit(0); });
  }

  static Future<void> showWindow(ui::QtProgram& program) {
    ui::WindowControl& w = program.windowControl();
    Future<void> init = w.ensureInitialized();
    co_await init;
    Future<void> ready = w.waitUntilReadyToShow({.width = 960, .height = 600, .title = "Terminal pane"});
    co_await ready;
    Future<void> shown = w.show();
    co_await shown;
    Future<void> focused = w.focus();
    co_await focused;
  }

  Future<void> openWhenReady() {
    while (!conn->isReady()) co_await delay(20ms);
    Future<void> opening = session->open(true);
    co_await opening;
    if (!typed.empty()) typeTimer = Loop::current().startTimer(800ms, [this] { typeText(); });
    if (findOpen) findTimer = Loop::current().startTimer(1500ms, [this] { session->find(TerminalFindAction::open); });
    if (takenOver) {
      takeTimer = Loop::current().startTimer(1500ms, [this] {
        session
            ->handleFrame("terminal_closed", json::object{{"streamId", session->streamId().value_or("")},
                                                          {"code", "TERMINAL_TAKEN_OVER"},
                                                          {"takenBy", {{"kind", "desktop"}, {"name", "Studio iMac"}}}})
            .ignore();
      });
    }
  }

  void typeText() { session->sendInput(typed + "\r"); }

  // The shell runs here, so its links to files open from this folder.
  static std::optional<std::string> currentFolder() {
    std::error_code ec;
    std::filesystem::path here = std::filesystem::current_path(ec);
    return ec ? std::nullopt : std::optional<std::string>(here.string());
  }
};

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  using namespace corvane;
  std::string typed;
  bool takenOver = false, findOpen = false;
  std::optional<TerminalThemeChoice> theme;
  double quitAfter = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--type") {
      typed = argv[i + 1];
    } else if (flag == "--theme") {
      theme = terminalThemeByName(argv[i + 1]);
    } else if (flag == "--find") {
      findOpen = std::string(argv[i + 1]) == "yes";
    } else if (flag == "--taken-over") {
      takenOver = std::string(argv[i + 1]) == "yes";
    } else if (flag == "--quit-after") {
      quitAfter = std::atof(argv[i + 1]);
    } else {
      std::cerr << "unknown option " << flag << "\n";
      return 2;
    }
  }
  Demo* demo = nullptr;
  int rc = ui::runQtProgram(
      argc, argv, [] { return std::make_unique<ui::ViewBinding>(); },
      [&](ui::QtProgram& program) {
        demo = new Demo();
        demo->typed = typed;
        demo->takenOver = takenOver;
        demo->findOpen = findOpen;
        demo->start(program, theme, quitAfter);
      });
  std::_Exit(rc);  // the shell and the daemon's threads end with the process
}
