#include "app/terminal/pane/web_pane_panel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/shared/app_icon_button.h"
#include "ui/testing/view_tester.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/snack_bar.h"

namespace corvane {
namespace {

TEST(WebPane, BodyOrder) {
  EXPECT_EQ(webPaneBody(true, true, true), WebPaneBody::error);
  EXPECT_EQ(webPaneBody(false, true, false), WebPaneBody::remote);
  EXPECT_EQ(webPaneBody(false, false, false), WebPaneBody::placeholder);
  EXPECT_EQ(webPaneBody(false, false, true), WebPaneBody::embedded);
}

TEST(WebPane, Origins) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"http://127.0.0.1:5173/app", "http://127.0.0.1:5173"},
      {"https://Viewer.Example/", "https://viewer.example:443"},
      {"http://viewer.example", "http://viewer.example:80"},
      {"https://viewer.example:0443/x", "https://viewer.example:443"},
      {"http://me:secret@viewer.example:81/", "http://viewer.example:81"},
      {"http://[::1]:8080/a", "http://[::1]:8080"},
      {"http://[::1]/a", "http://[::1]:80"},
      {"ftp://viewer.example/", std::nullopt},
      {"file:///tmp/a.html", std::nullopt},
      {"http:///path", std::nullopt},
      {"viewer.example/a", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(webOrigin(in), out) << in;
}

TEST(WebPane, BridgeMessages) {
  const std::string pane = "http://127.0.0.1:5173/monitor";
  auto padded = [](size_t length) {
    std::string s = "{\"action\":\"assistant\",\"pad\":\"";
    s += std::string(length - s.size() - 2, 'x');
    return s + "\"}";
  };
  struct Case {
    const char* name;
    std::string text;
    std::string page;
    bool accepted;
  };
  const Case cases[] = {
      {"an object from the pane's page", "{\"action\":\"open\"}", pane, true},
      {"another path of the same origin", "{\"action\":\"open\"}", "http://127.0.0.1:5173/other?q=1", true},
      {"2048 characters", padded(2048), pane, true},
      {"2049 characters", padded(2049), pane, false},
      {"another port", "{\"action\":\"open\"}", "http://127.0.0.1:5174/monitor", false},
      {"another scheme", "{\"action\":\"open\"}", "https://127.0.0.1:5173/monitor", false},
      {"another host", "{\"action\":\"open\"}", "http://localhost:5173/monitor", false},
      {"no page address", "{\"action\":\"open\"}", "", false},
      {"not an object", "[1,2]", pane, false},
      {"not JSON", "{action}", pane, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto message = webBridgeMessage(c.text, c.page, pane);
    EXPECT_EQ(message.has_value(), c.accepted);
  }
  EXPECT_FALSE(webBridgeMessage("{}", pane, "not an address"));
  EXPECT_EQ(webBridgeMessage("{\"action\":\"open\",\"agentId\":\"a1\"}", pane, pane)->at("agentId"), "a1");
}

TEST(WebPane, PageScriptsAndHints) {
  EXPECT_EQ(webThemeScript(true), "document.documentElement.setAttribute('data-theme','dark')");
  EXPECT_EQ(webThemeScript(false), "document.documentElement.setAttribute('data-theme','light')");
  EXPECT_EQ(webVisibilityScript(false),
            "document.documentElement.dataset.hostVisible='false';document.dispatchEvent(new "
            "Event('corvane-host-visibility'))");
  EXPECT_NE(webVisibilityScript(true).find("hostVisible='true'"), std::string::npos);
  EXPECT_EQ(monitorChooseModelHint("opencode"), "Use /models in OpenCode to choose a model before sending your question.");
  EXPECT_EQ(monitorChooseModelHint("claude"),
            "Choose a model from your assistant\u2019s model menu before sending your question.");
  EXPECT_EQ(webRemoteKey("m1", "a1", "http://x/"), "m1/a1/http://x/");
}

TEST(WebPane, PlaceholderMessages) {
  EXPECT_EQ(WebPanePanel::placeholderMessage(std::nullopt), "No viewer yet.");
  EXPECT_EQ(WebPanePanel::placeholderMessage("http://[::1"), "No viewer yet.");
  EXPECT_EQ(WebPanePanel::placeholderMessage("http://127.0.0.1:5173/"),
            "This viewer opens in your browser. Install Microsoft Edge WebView2 to see it here.\nhttp://127.0.0.1:5173/");
  EXPECT_EQ(WebPanePanel::tooltip({.url = "http://x/", .caption = "Ada"}), "Ada\nhttp://x/");
  EXPECT_EQ(WebPanePanel::tooltip({.caption = "Viewer"}), "Viewer");
}

class WebPaneViewTest : public ::testing::Test {
 protected:
  ui::ViewTester t{{640, 360}};
  std::vector<std::string> opened;
  bool browserWorks = true;

  void mount(WebPanePanel::Args a) {
    if (!a.openInBrowser) {
      a.openInBrowser = [this](const std::string& url) {
        opened.push_back(url);
        return browserWorks;
      };
    }
    t.mount(ui::make<ui::SnackBarMessenger>({.child = ui::make<ui::Overlay>({.child = ui::make<WebPanePanel>(a)})}));
    t.pump();
  }
  bool shows(const std::string& text) {
    auto all = t.texts();
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  bool enabled(const char* key) {
    return static_cast<const AppIconButton&>(t.one(t.byKey(ui::Key(key))).view()).enabled();
  }
};

TEST_F(WebPaneViewTest, PlaceholderOpensTheAddressInTheBrowser) {
  mount({.url = "http://127.0.0.1:5173/", .title = "Preview"});
  EXPECT_FALSE(t.byKey(ui::Key("web-pane-placeholder")).empty());
  EXPECT_TRUE(shows("Viewer"));
  EXPECT_TRUE(shows("Preview"));
  EXPECT_FALSE(enabled("web-pane-reload"));
  EXPECT_FALSE(enabled("web-pane-close"));
  t.tap(t.one(t.byKey(ui::Key("web-pane-open-in-browser"))));
  t.pump();
  EXPECT_EQ(opened, std::vector<std::string>{"http://127.0.0.1:5173/"});
  EXPECT_FALSE(shows(WebPanePanel::kNoBrowser));
}

TEST_F(WebPaneViewTest, BrowserRefusalSaysSo) {
  browserWorks = false;
  mount({.url = "http://127.0.0.1:5173/"});
  t.tap(t.one(t.byKey(ui::Key("web-pane-open-in-browser"))));
  t.pump();
  t.pump();
  EXPECT_TRUE(shows(WebPanePanel::kNoBrowser));
}

TEST_F(WebPaneViewTest, AnAddressThatIsNotWebIsNotOpened) {
  mount({.url = "file:///etc/passwd"});
  t.tap(t.one(t.byKey(ui::Key("web-pane-open-in-browser"))));
  t.pump();
  t.pump();
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(shows(WebPanePanel::kNoBrowser));
}

TEST_F(WebPaneViewTest, NoAddressNoButton) {
  mount({});
  EXPECT_TRUE(shows("No viewer yet."));
  EXPECT_TRUE(t.byKey(ui::Key("web-pane-open-in-browser")).empty());
}

TEST_F(WebPaneViewTest, ViewerErrorComesFirst) {
  mount({.url = "http://x/", .viewerError = "Reconnect this machine to open its viewer.",
         .remoteSurface = ui::coloredBox(ui::kBlack, nullptr, ui::Key("remote"))});
  EXPECT_FALSE(t.byKey(ui::Key("web-pane-error")).empty());
  EXPECT_TRUE(shows("Viewer unavailable"));
  EXPECT_TRUE(t.byKey(ui::Key("remote")).empty());
}

TEST_F(WebPaneViewTest, RemoteSurfaceFillsTheBody) {
  int reloads = 0, closes = 0;
  mount({.url = "http://x/",
         .monitor = true,
         .verdict = ui::coloredBox(ui::kBlack, nullptr, ui::Key("verdict")),
         .remoteSurface = ui::coloredBox(ui::kBlack, nullptr, ui::Key("remote")),
         .onReload = [&] { ++reloads; },
         .onClose = [&] { ++closes; }});
  ASSERT_FALSE(t.byKey(ui::Key("remote")).empty());
  EXPECT_TRUE(t.byKey(ui::Key("verdict")).empty());  // not for the monitor page
  EXPECT_TRUE(t.byKey(ui::Key("web-pane-placeholder")).empty());
  const ui::Rect body = t.rectOf(t.one(t.byKey(ui::Key("remote"))));
  EXPECT_EQ(body.top, WebPanePanel::kHeaderHeight + 1);
  t.tap(t.one(t.byKey(ui::Key("web-pane-reload"))));
  t.tap(t.one(t.byKey(ui::Key("web-pane-close"))));
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(closes, 1);
}

}  // namespace
}  // namespace corvane
