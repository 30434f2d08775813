// Terminal panes with their header painted by the Qt backend offscreen, in
// both themes: a live stream with the project's details, a stream another
// app took over, a compact narrow header with a notice, a grid note and a
// notice banner, the composer with its grip, a coloured bar with a voice
// passage, a media preview downloading; the web pane's placeholder and its
// error, the voice passage hint, a dragged pane's ghost, a cloud agent's chat
// and the chat placeholder. Nothing may overflow or fail to build, no
// picture may be blank. With CORVANE_SHOT_DIR set the pictures are kept there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/e2ee/base64.h"
#include "app/shared/app_theme.h"
#include "app/terminal/remote_media_download.h"
#include "app/terminal/pane/cloud_chat_pane.h"
#include "app/terminal/pane/pane_ghost.h"
#include "app/terminal/pane/terminal_pane_test_support.h"
#include "app/terminal/pane/terminal_panel.h"
#include "app/terminal/pane/terminal_passage_hint.h"
#include "app/terminal/pane/web_pane_panel.h"
#include "tools/gallery/gallery.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/qt_text_shaper.h"
#include "ui/widgets/overlay.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace corvane {
namespace {

TerminalHeaderFacts pictureFacts() {
  TerminalHeaderFacts f;
  f.machine = TerminalHeaderMachine{.name = "Studio"};
  f.agent = TerminalHeaderAgent{.displayName = "fix-login",
                                .engine = "claude",
                                .starter = "lead",
                                .project = TerminalHeaderProject{.label = "~/src/corvane/app",
                                                                 .folder = "/home/me/src/corvane/app",
                                                                 .branch = "fix/login-timeout"}};
  return f;
}

struct Shot {
  std::string name;
  ui::Size size;
  std::function<void(corvane::testing::PaneSessionHost&, TerminalPanelArgs&)> setUp;
  // Runs once the pane is shown.
  std::function<void(corvane::testing::PaneSessionHost&, ui::ViewTester&)> shown{};
};

TEST(TerminalPaneHeaderPicture, HeaderStatesInBothThemes) {
  ui::testing::qtTestApp();
  const char* kept = std::getenv("CORVANE_SHOT_DIR");
  const std::string dir = kept ? kept : std::filesystem::temp_directory_path().string();
  const std::string screen = "$ make test\r\n\x1b[32m[ ok ]\x1b[0m 214 tests\r\n$ ";
  // Chunks still on their way; dropped once each picture's pane is gone.
  std::vector<Completer<boost::json::object>> pendingChunks;
  const Shot shots[] = {
      {"header-live", {1200, 220}, [&](auto& h, auto&) { h.start(screen); }},
      {"header-taken-over",
       {1200, 220},
       [&](auto& h, auto&) {
         h.start(screen);
         h.session
             ->handleFrame("terminal_closed", {{"streamId", corvane::testing::PaneSessionHost::kStream},
                                               {"code", "TERMINAL_TAKEN_OVER"},
                                               {"takenBy", {{"kind", "desktop"}, {"name", "Laptop"}}}})
             .ignore();
       }},
      {"header-compact-notice",
       {270, 220},
       [&](auto& h, auto& a) {
         h.session->open().ignore();
         a.hideComposerGrip = true;
         a.onClose = [] {};
       }},
      {"header-grid-note",
       {900, 220},
       [&](auto& h, auto& a) {
         h.start(screen);
         a.hideComposerGrip = true;
         a.onClose = [] {};
         a.header.agent->gridNote = GridNote{GridNoteNotServed{"qwen3-coder"}};
         a.header.onPickModel = [] {};
       }},
      {"pane-composer",
       {900, 300},
       [&](auto& h, auto& a) {
         h.start(screen);
         a.showComposer = true;
         a.onToggleComposer = [] {};
         a.pendingInput = "Run the login tests again and show me the failures";
       }},
      {"pane-bar-and-passage",
       {900, 300},
       [&](auto& h, auto&) {
         std::string bar;
         for (int i = 0; i < 4; ++i) bar += "\x1b[44m" + std::string(30, ' ') + "\x1b[42m" + std::string(20, ' ') + "\x1b[0m\r\n";
         h.start(bar + "$ make test\r\n\x1b[32m[ ok ]\x1b[0m 214 tests\r\n$ ");
       },
       [](auto& h, auto&) {
         h.session->selectPassage({{"op", "begin"}, {"selectionId", "d"}, {"revision", 1}});
         h.session->selectPassage({{"op", "step"}, {"delta", -1}, {"selectionId", "d"}, {"revision", 2}});
       }},
      {"pane-media-download",
       {900, 260},
       [&](auto& h, auto& a) {
         h.start("saved the picture to /work/out/login-shot.png\r\n$ ");
         // The first chunk told the size; the rest is still on its way.
         a.readMediaChunk = [&](std::string, std::string, std::string, int64_t offset, std::optional<std::string>) {
           if (offset > 0) return pendingChunks.emplace_back().future();
           const std::string part(RemoteMediaChunk::kChunkBytes, 'x');
           return Future<boost::json::object>::ready(boost::json::object{
               {"media", true},
               {"offset", 0},
               {"filename", "login-shot.png"},
               {"totalBytes", 3 * RemoteMediaChunk::kChunkBytes},
               {"revision", std::string(64, 'c')},
               {"contentBase64", base64Encode(ByteView(reinterpret_cast<const uint8_t*>(part.data()), part.size()))}});
         };
         a.mediaStateFolder = (std::filesystem::temp_directory_path() / "pane-media-picture").string();
       },
       [](auto&, ui::ViewTester& t) {
         RenderTerminal& box = corvane::testing::terminalBoxIn(t);
         const ui::Rect r = box.globalRect();
         const ui::Offset at{r.left + 10 + 30.5 * box.cellSize().width, r.top + 10 + 0.5 * box.cellSize().height};
         t.hover(at);
         t.pump();
         t.keyDown(ui::LogicalKey::controlLeft(), {});
         t.tapAt(at);
         t.pump();
         t.keyUp(ui::LogicalKey::controlLeft(), {});
       }},
      {"header-notice-banner",
       {900, 260},
       [&](auto& h, auto& a) {
         h.start(screen);
         a.notice = PaneNotice{.title = "Start failed",
                               .detail = "The agent exited before it was ready.",
                               .icon = PaneNoticeIcon::restart,
                               .banner = true,
                               .actionLabel = "Restart",
                               .onAction = [] {}};
       }},
  };
  for (bool dark : {true, false}) {
    AppTheme::brightness().setValue(dark ? ui::Brightness::dark : ui::Brightness::light);
    AppTheme::palette().setValue(dark ? CorvanePalette::graphite : CorvanePalette::cloud);
    for (const Shot& shot : shots) {
      SCOPED_TRACE(shot.name);
      ui::setTextShaper(std::make_shared<ui::QtTextShaper>());
      {
        ui::ViewTester t(shot.size);
        corvane::testing::PaneSessionHost host(t.loop(), {.name = "fix-login", .engine = "claude"});
        TerminalPanelArgs a{.session = host.session.get(), .focused = true, .showHeader = true, .header = pictureFacts()};
        shot.setUp(host, a);
        t.mount(ui::make<BrightnessScope>({.child = ui::make<ui::Overlay>({.child = ui::make<TerminalPanel>(a)})}));
        t.pump();
        t.pump(std::chrono::milliseconds(100));
        if (shot.shown) {
          shot.shown(host, t);
          t.pump();
          t.pump();
        }
        EXPECT_FALSE(gallery::paintScenePng(t, shot.size, dir + "/" + shot.name + (dark ? "-dark" : "-light") + ".png"));
        for (const auto& d : t.diagnostics()) ADD_FAILURE() << d.renderObject << ": " << d.message;
        EXPECT_TRUE(t.buildFailures().empty());
        t.mount(ui::make<ui::SizedBox>({}));
        t.pump();
        pendingChunks.clear();
      }
      ui::setTextShaper(nullptr);
    }
  }
  AppTheme::brightness().setValue(ui::Brightness::dark);
  std::filesystem::remove_all(std::filesystem::temp_directory_path() / "pane-media-picture");
}

TEST(TerminalPaneHeaderPicture, WebPaneAndPassageHintInBothThemes) {
  ui::testing::qtTestApp();
  const char* kept = std::getenv("CORVANE_SHOT_DIR");
  const std::string dir = kept ? kept : std::filesystem::temp_directory_path().string();
  const std::pair<const char*, std::function<ui::ViewPtr()>> shots[] = {
      {"web-pane-placeholder",
       [] {
         return ui::make<WebPanePanel>({.url = "http://127.0.0.1:5173/preview",
                                        .title = "Preview",
                                        .caption = "fix-login",
                                        .loading = true,
                                        .onReload = [] {},
                                        .onClose = [] {}});
       }},
      {"web-pane-error",
       [] {
         return ui::make<WebPanePanel>({.viewerError = "Reconnect this machine to open its viewer.", .title = "Monitor"});
       }},
      {"pane-ghost",
       [] {
         return ui::make<ui::Center>({.child = ui::make<PaneGhost>(
                                          {.sessionName = "fix-login",
                                           .size = {420, 240},
                                           .header = ui::make<ui::SizedBox>(
                                               {.height = TerminalPaneHeader::kCompactHeight,
                                                .child = ui::make<ui::Padding>(
                                                    {.padding = ui::EdgeInsets::only(14, 0, 0, 0),
                                                     .child = ui::make<ui::Align>(
                                                         {.alignment = ui::Alignment::centerLeft(),
                                                          .child = ui::text("fix-login  started by lead",
                                                                            AppType::monoLabel(
                                                                                {.color = AppPalette::textPrimary()}))})})})})});
       }},
      {"cloud-chat-pane",
       [] {
         static CloudChatHost host{
             .readTranscript =
                 [](std::string, std::string, int64_t) {
                   return Future<std::optional<boost::json::object>>::ready(boost::json::parse(
                       R"({"messages": [{"from": "person", "id": "1", "text": "Find why the login times out."},
                                        {"from": "agent", "id": "2", "text": "The session cookie expires before the redirect. I will move the refresh earlier."}]})")
                                                                                   .as_object());
                 },
             .question = [](const std::string&, const std::string&) {
               return std::optional<std::vector<std::string>>(std::vector<std::string>{"Apply the fix", "Show the diff"});
             }};
         Agent agent;
         agent.id = "c1";
         agent.name = "login-fix";
         agent.engineDisplayName = "Devin Cloud";
         agent.cloud = AgentCloud{};
         agent.cloud->state = "needs_input";
         return ui::make<CloudChatPane>({.host = &host, .machineId = "m1", .agent = agent, .onClose = [] {}});
       }},
      {"chat-placeholder",
       [] {
         return ui::make<CorvaneConversationPlaceholder>(
             {.title = "Companion", .detail = "The companion is not set up on this machine.", .onRetry = [] {}});
       }},
      {"passage-hint",
       [] {
         return ui::make<ui::Column>(
             {.children = {ui::make<TerminalPassageHint>({.text = "Find \"error\" \u00b7 2/5"}),
                           ui::make<TerminalPassageHint>({.text = "3 lines attached to voice", .action = "Hide"})}});
       }},
  };
  const ui::Size size{640, 320};
  for (bool dark : {true, false}) {
    AppTheme::brightness().setValue(dark ? ui::Brightness::dark : ui::Brightness::light);
    AppTheme::palette().setValue(dark ? CorvanePalette::graphite : CorvanePalette::cloud);
    for (const auto& [name, view] : shots) {
      SCOPED_TRACE(name);
      ui::setTextShaper(std::make_shared<ui::QtTextShaper>());
      {
        ui::ViewTester t(size);
        t.mount(ui::make<BrightnessScope>({.child = ui::make<ui::Overlay>({.child = view()})}));
        t.pump();
        EXPECT_FALSE(gallery::paintScenePng(t, size, dir + "/" + name + (dark ? "-dark" : "-light") + ".png"));
        for (const auto& d : t.diagnostics()) ADD_FAILURE() << d.renderObject << ": " << d.message;
        EXPECT_TRUE(t.buildFailures().empty());
      }
      ui::setTextShaper(nullptr);
    }
  }
  AppTheme::brightness().setValue(ui::Brightness::dark);
}

}  // namespace
}  // namespace corvane
