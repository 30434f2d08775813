#include "app/terminal/pane/web_pane_panel.h"

#include <algorithm>
#include <cctype>

#include "app/shared/app_button.h"
#include "app/shared/app_icon.h"
#include "app/shared/app_icon_button.h"
#include "app/shared/app_theme.h"
#include "app/shared/app_type.h"
#include "app/terminal/terminal_links.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/scroll_view.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/text.h"

namespace corvane {
namespace {

using ui::ViewPtr;

// Centred: an icon, the title, up to three lines of message and a button.
ViewPtr webNotice(AppGlyph icon, const std::string& title, const std::string& message, ViewPtr button,
                  ui::Key key) {
  std::vector<ViewPtr> lines{
      ui::make<AppIcon>({.glyph = icon, .size = 24, .color = AppPalette::textSecondary()}),
      ui::make<ui::SizedBox>({.height = 10.0}),
      ui::make<ui::Text>({.data = title,
                          .style = AppType::label({.color = AppPalette::textPrimary(), .fontWeight = 600}),
                          .textAlign = ui::TextAlign::center}),
      ui::make<ui::SizedBox>({.height = 6.0}),
      ui::make<ui::Text>({.data = message,
                          .style = AppType::body({.color = AppPalette::textSecondary()}),
                          .textAlign = ui::TextAlign::center,
                          .overflow = ui::TextOverflow::ellipsis,
                          .maxLines = 3}),
  };
  if (button) {
    lines.push_back(ui::make<ui::SizedBox>({.height = 12.0}));
    lines.push_back(std::move(button));
  }
  return ui::make<ui::Center>(
      {.child = ui::make<ui::SingleChildScrollView>(
           {.shrinkWrap = true,
            .child = ui::make<ui::Padding>(
                {.padding = ui::EdgeInsets::all(16),
                 .child = ui::make<ui::Column>({.mainAxisSize = ui::MainAxisSize::min,
                                                .crossAxisAlignment = ui::CrossAxisAlignment::center,
                                                .children = std::move(lines)})})}),
       .key = key});
}

}  // namespace

WebPaneBody webPaneBody(bool hasViewerError, bool hasRemoteSession, bool hasController) {
  if (hasViewerError) return WebPaneBody::error;
  if (hasRemoteSession) return WebPaneBody::remote;
  if (!hasController) return WebPaneBody::placeholder;
  return WebPaneBody::embedded;
}

std::optional<std::string> webOrigin(std::string_view address) {
  auto uri = parseTerminalUri(address);
  if (!uri || (uri->scheme != "http" && uri->scheme != "https") || !uri->hasAuthority || uri->host.empty()) {
    return std::nullopt;
  }
  // The port, from the authority itself (after any user part, outside an
  // IPv6 host's brackets).
  std::string_view rest = address.substr(address.find("//") + 2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string port = uri->scheme == "https" ? "443" : "80";
  const size_t close = authority.rfind(']');
  const size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos && (close == std::string_view::npos || colon > close) &&
      colon + 1 < authority.size()) {
    port = std::string(authority.substr(colon + 1));
    port.erase(0, std::min(port.find_first_not_of('0'), port.size() - 1));
  }
  std::string host = uri->host;
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return uri->scheme + "://" + host + ":" + port;
}

std::optional<boost::json::object> webBridgeMessage(std::string_view text, std::string_view pageAddress,
                                                    std::string_view paneUrl) {
  // Characters as the page counts them: UTF-16 code units.
  size_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  if (units > 2048) return std::nullopt;
  auto page = webOrigin(pageAddress);
  auto pane = webOrigin(paneUrl);
  if (!page || !pane || *page != *pane) return std::nullopt;
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(text, ec);
  if (ec || !v.is_object()) return std::nullopt;
  return std::move(v.as_object());
}

std::string webThemeScript(bool dark) {
  return std::string("document.documentElement.setAttribute('data-theme','") + (dark ? "dark" : "light") + "')";
}

std::string webVisibilityScript(bool shown) {
  return std::string("document.documentElement.dataset.hostVisible='") + (shown ? "true" : "false") +
         "';document.dispatchEvent(new Event('corvane-host-visibility'))";
}

std::string monitorChooseModelHint(std::string_view engine) {
  return engine == "opencode" ? "Use /models in OpenCode to choose a model before sending your question."
                              : "Choose a model from your assistant\u2019s model menu before sending your question.";
}

std::string webRemoteKey(std::string_view machineId, std::string_view ownerAgentId, std::string_view url) {
  return std::string(machineId) + "/" + std::string(ownerAgentId) + "/" + std::string(url);
}

std::string WebPanePanel::tooltip(const Args& a) { return a.url ? a.caption + "\n" + *a.url : a.caption; }

std::string WebPanePanel::placeholderMessage(const std::optional<std::string>& url) {
  if (!url || !parseTerminalUri(*url)) return "No viewer yet.";
  return "This viewer opens in your browser. Install Microsoft Edge WebView2 to see it here.\n" + *url;
}

ViewPtr WebPanePanel::build(ui::BuildContext& context) const {
  AppTheme::watch(context);
  const Args& a = a_;
  std::vector<ViewPtr> title;
  if (a.mark) {
    title.push_back(ui::make<ui::SizedBox>({.width = 17.0, .height = 17.0, .child = a.mark}));
    title.push_back(ui::make<ui::SizedBox>({.width = 8.0}));
  }
  title.push_back(ui::make<ui::Flexible>({.child = ui::make<ui::Text>(
                                              {.data = a.title,
                                               .style = AppType::label({.color = AppPalette::textPrimary()}),
                                               .overflow = ui::TextOverflow::ellipsis,
                                               .maxLines = 1,
                                               .key = ui::Key("viewer-pane-title")})}));
  if (a.activity) {
    title.push_back(ui::make<ui::SizedBox>({.width = 6.0}));
    title.push_back(a.activity);
  }
  if (a.verdict && !a.monitor) {
    title.push_back(ui::make<ui::Text>(
        {.data = "  \u00b7  ", .style = AppType::label({.color = AppPalette::textSecondary()})}));
    title.push_back(a.verdict);
  }
  std::vector<ViewPtr> header{ui::make<ui::Expanded>(
      {.child = ui::make<ui::Tooltip>(
           {.message = tooltip(a),
            .waitDuration = std::chrono::milliseconds(500),
            .child = ui::make<ui::Row>({.children = std::move(title)})})})};
  if (a.loading) {
    // No progress ring widget here: the hourglass marks a load in flight.
    header.push_back(ui::make<AppIcon>({.glyph = AppGlyph::hourglass,
                                        .size = 12,
                                        .color = AppPalette::textSecondary(),
                                        .key = ui::Key("web-pane-loading")}));
    header.push_back(ui::make<ui::SizedBox>({.width = 6.0}));
  }
  header.push_back(ui::make<AppIconButton>({.icon = AppGlyph::refresh,
                                            .onPressed = a.onReload,
                                            .tooltip = "Reload viewer",
                                            .iconSize = 14,
                                            .key = ui::Key("web-pane-reload")}));
  header.push_back(ui::make<AppIconButton>({.icon = AppGlyph::close,
                                            .onPressed = a.onClose,
                                            .tooltip = "Close viewer",
                                            .iconSize = 14,
                                            .key = ui::Key("web-pane-close")}));

  ViewPtr body;
  if (a.waiting && !a.viewerError) {
    body = webNotice(AppGlyph::info, "Waiting for the viewer", *a.waiting,
                     ui::make<AppButton>({.label = "Retry",
                                          .kind = AppButtonKind::outlined,
                                          .onPressed = a.onRetry,
                                          .key = ui::Key("web-pane-retry")}),
                     ui::Key("web-pane-waiting"));
  } else switch (webPaneBody(a.viewerError.has_value(), a.remoteSurface != nullptr, false)) {
    case WebPaneBody::error:
      body = webNotice(AppGlyph::warning, "Viewer unavailable", *a.viewerError, nullptr, ui::Key("web-pane-error"));
      break;
    case WebPaneBody::remote:
      body = a.remoteSurface;
      break;
    case WebPaneBody::placeholder:
    case WebPaneBody::embedded: {
      ViewPtr open;
      if (a.url && parseTerminalUri(*a.url)) {
        auto url = *a.url;
        auto launch = a.openInBrowser;
        open = ui::make<ui::Builder>({.builder = [url, launch](ui::BuildContext& ctx) -> ViewPtr {
          return ui::make<AppButton>({.label = "Open in browser",
                                      .kind = AppButtonKind::outlined,
                                      .onPressed = [url, launch, &ctx] {
                                        const bool web = webOrigin(url).has_value();
                                        if (web && launch && launch(url)) return;
                                        if (auto* m = ui::SnackBarMessenger::maybeOf(ctx)) {
                                          m->showSnackBar({.content = ui::text(kNoBrowser),
                                                           .duration = std::chrono::seconds(4)});
                                        }
                                      },
                                      .key = ui::Key("web-pane-open-in-browser")});
        }});
      }
      body = webNotice(AppGlyph::info, "Viewer", placeholderMessage(a.url), std::move(open),
                       ui::Key("web-pane-placeholder"));
      break;
    }
  }

  return ui::coloredBox(
      AppPalette::windowBg(),
      ui::make<ui::Column>(
           {.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
            .children = {ui::make<ui::SizedBox>(
                             {.height = kHeaderHeight,
                              .child = ui::make<ui::Padding>({.padding = ui::EdgeInsets::only(12, 0, 6, 0),
                                                              .child = ui::make<ui::Row>({.children = std::move(header)})})}),
                         ui::make<ui::SizedBox>({.height = 1.0, .child = ui::coloredBox(byBrightness(0x14FFFFFF, 0x0F000000))}),
                         ui::make<ui::Expanded>({.child = std::move(body)})}}));
}

}  // namespace corvane
