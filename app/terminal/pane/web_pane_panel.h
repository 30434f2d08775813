// A pane that shows a page an agent serves on its machine. This build has no
// embedded web view runtime, so a page is shown either streamed by the
// machine through the remote viewer (the monitor agent's page; the host
// builds that surface) or as a notice that opens the address in the system
// browser.
//
//   make<WebPanePanel>({.url = pane.url, .title = "Viewer", .caption = "Ada",
//                       .openInBrowser = [](const std::string& u) { return launch(u); }});
//
// The page bridge's checks, the scripts written into an embedded page and the
// assistant hint are here too, for whichever surface carries the page.
#pragma once

#include <boost/json.hpp>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/widgets/framework.h"

namespace corvane {

inline constexpr const char* kMonitorCatalogId = "ombrix/corvane-monitor";

// What the pane's body shows, in the order tried.
enum class WebPaneBody { error, remote, placeholder, embedded };
WebPaneBody webPaneBody(bool hasViewerError, bool hasRemoteSession, bool hasController);

// Scheme, host and port of an http or https address (default ports
// filled in, host in lower case); none for anything else.
std::optional<std::string> webOrigin(std::string_view address);
// A page message the desktop acts on: at most 2048 characters, from a page
// whose address has the pane's origin, and a JSON object.
std::optional<boost::json::object> webBridgeMessage(std::string_view text, std::string_view pageAddress,
                                                    std::string_view paneUrl);
// The scripts that tell an embedded page the theme and, for the monitor
// page, whether it is on screen.
std::string webThemeScript(bool dark);
std::string webVisibilityScript(bool shown);
// The answer to the monitor page's "assistant" request with chooseModel.
std::string monitorChooseModelHint(std::string_view engine);
// The remote session's key: machine, owner agent and address.
std::string webRemoteKey(std::string_view machineId, std::string_view ownerAgentId, std::string_view url);

class WebPanePanel final : public ui::StatelessView {
 public:
  static constexpr double kHeaderHeight = 38;
  static constexpr const char* kNoBrowser = "Could not open a browser. Copy the address instead.";

  struct Args {
    std::optional<std::string> url{};
    std::optional<std::string> viewerError{};
    std::string title{};
    // The tooltip's first line: the owning agent's name, its id, or "Viewer".
    std::string caption = "Viewer";
    bool monitor = false;
    bool loading = false;
    // Set while a failed load is retried: the notice's text, and its
    // "Retry" action.
    std::optional<std::string> waiting{};
    std::function<void()> onRetry{};
    // Views the grid builds: the engine mark, the owner's activity mark, the
    // verdict chip (not shown for the monitor page) and the streamed page.
    ui::ViewPtr mark{};
    ui::ViewPtr activity{};
    ui::ViewPtr verdict{};
    ui::ViewPtr remoteSurface{};
    // Unset: the button is disabled.
    std::function<void()> onReload{};
    std::function<void()> onClose{};
    // Opens an http or https address; false when no browser took it.
    std::function<bool(const std::string& url)> openInBrowser{};
    ui::Key key{};
  };
  explicit WebPanePanel(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;

  static std::string tooltip(const Args& a);
  // The placeholder's message.
  static std::string placeholderMessage(const std::optional<std::string>& url);

 private:
  Args a_;
};

}  // namespace corvane
