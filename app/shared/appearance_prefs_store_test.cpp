#include "app/shared/appearance_prefs_store.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <boost/json/serialize.hpp>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

namespace k = appearance_keys;

// A state document in memory: batch reads answer at once (or fail as a
// locked document does), writes finish when the test says so.
class MemoryDocument final : public LocalKeyValueStore, public BatchLocalKeyValueStore {
 public:
  std::map<std::string, std::string> values;
  std::vector<std::string> writes;  // "key=value" as each began
  std::deque<std::pair<Completer<void>, std::string>> held;
  bool locked = false;
  bool holdWrites = false;

  Future<std::optional<std::string>> read(std::string key) override {
    auto it = values.find(key);
    return Future<std::optional<std::string>>::ready(it == values.end() ? std::nullopt
                                                                        : std::optional<std::string>(it->second));
  }
  Future<StoredValues> readMany(std::vector<std::string> keys) override {
    if (locked) return Future<StoredValues>::failed(std::runtime_error("lock state.lock: busy"));
    StoredValues out;
    for (auto& key : keys) {
      auto it = values.find(key);
      out.entries.push_back({key, it == values.end() ? std::nullopt : std::optional<std::string>(it->second)});
    }
    return Future<StoredValues>::ready(out);
  }
  Future<void> write(std::string key, std::string value) override {
    writes.push_back(key + "=" + value);
    if (!holdWrites) {
      values[key] = value;
      return readyVoid();
    }
    held.emplace_back(Completer<void>(), key + "=" + value);
    return held.back().first.future();
  }
  Future<void> deleteKey(std::string key) override {
    values.erase(key);
    return readyVoid();
  }
  void finishOne(bool ok = true) {
    auto [c, kv] = std::move(held.front());
    held.pop_front();
    if (!ok) return c.fail(std::runtime_error("disk full"));
    auto eq = kv.find('=');
    values[kv.substr(0, eq)] = kv.substr(eq + 1);
    c.complete();
  }
  int writesOf(const std::string& key) const {
    int n = 0;
    for (auto& w : writes) n += w.rfind(key + "=", 0) == 0;
    return n;
  }
};

class AppearancePrefsStoreTest : public ::testing::Test {
 protected:
  FakeLoop loop;
  MemoryDocument doc;
  ui::PlatformDispatcher platform;
  std::unique_ptr<AppearancePrefsStore> store;
  int notified = 0;
  ListenerSubscription sub;

  AppearancePrefsStore& make(std::map<std::string, std::string> stored = {},
                             ui::Brightness system = ui::Brightness::light) {
    doc.values = std::move(stored);
    platform.setPlatformBrightness(system);
    store = std::make_unique<AppearancePrefsStore>(doc, &platform);
    sub = ListenerSubscription(*store, [this] { ++notified; });
    Future<void> f = store->load();
    loop.runUntilIdle();
    EXPECT_TRUE(f.isComplete());
    return *store;
  }
  void TearDown() override {
    if (store) store->dispose();
  }
};

TEST_F(AppearancePrefsStoreTest, ReadsStoredTextsWithTheirFallbacks) {
  using P = CorvanePalette;
  struct Case {
    std::map<std::string, std::string> stored;
    std::function<void(const AppearancePrefs&)> check;
    const char* what;
  };
  const std::vector<Case> cases = {
      {{},
       [](const AppearancePrefs& p) {
         EXPECT_EQ(p, AppearancePrefs{});
         EXPECT_EQ(p.effectivePaneOpacity(), 1.0);
       },
       "empty document: all defaults"},
      {{{k::kColorPalette, "paper"}},
       [](const AppearancePrefs& p) {
         EXPECT_EQ(p.mode, AppearanceMode::light);
         EXPECT_EQ(p.lightPalette, P::paper);
         EXPECT_EQ(p.darkPalette, P::graphite);
         EXPECT_EQ(p.palette, P::paper);
       },
       "only the legacy palette"},
      {{{k::kDarkPalette, "cloud"}, {k::kColorPalette, "storm"}},
       [](const AppearancePrefs& p) { EXPECT_EQ(p.darkPalette, P::storm); },
       "a light palette as the dark one falls back to the legacy one"},
      {{{k::kBackground, "custom"}}, [](const AppearancePrefs& p) { EXPECT_EQ(p.background, CorvaneBackground::plain); },
       "custom without an image is plain"},
      {{{k::kPaneOpacity, R"({"opacity":3})"}}, [](const AppearancePrefs& p) { EXPECT_EQ(p.paneOpacity, 1.0); },
       "opacity clamped"},
      {{{k::kPaneOpacity, R"({"opacity":"0.2"})"}}, [](const AppearancePrefs& p) { EXPECT_EQ(p.paneOpacity, 0.5); },
       "opacity as a string"},
      {{{k::kShadeInactivePanes, "true"}}, [](const AppearancePrefs& p) { EXPECT_EQ(p.panes.fade, PaneFade::surface); },
       "legacy shade flag without panes"},
      {{{k::kShadeInactivePanes, "true"}, {k::kPanes, R"({"fade":"nope","style":"compact"})"}},
       [](const AppearancePrefs& p) {
         EXPECT_EQ(p.panes.fade, PaneFade::surface);
         EXPECT_EQ(p.panes.style, PaneStyle::compact);
         EXPECT_TRUE(p.panes.highlightActive);
       },
       "unknown fade keeps the legacy base"},
      {{{k::kCustomBackground, R"({"image":"../x.png","dim":9,"fit":"tile"})"}},
       [](const AppearancePrefs& p) {
         EXPECT_EQ(p.custom, (CustomBackground{std::nullopt, 0.8, BackgroundFit::tile}));
       },
       "an image name with a folder part is dropped"},
      {{{k::kPrompt, R"({"style":"powerline","color":1,"statusStyle":"tokyoNight"})"}},
       [](const AppearancePrefs& p) {
         EXPECT_EQ(p.prompt.style, PromptStyle::powerline);
         EXPECT_TRUE(p.prompt.color) << "not a boolean";
         EXPECT_EQ(p.prompt.statusStyle, StatusLineStyle::tokyoNight);
       },
       "prompt"},
      {{{k::kAutoRenameTabs, "True"}}, [](const AppearancePrefs& p) { EXPECT_FALSE(p.autoRenameTabs); },
       "auto-rename only for exactly true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.check(make(c.stored).value());
  }
}

TEST_F(AppearancePrefsStoreTest, SystemModeFollowsThePlatformWithoutWriting) {
  auto& s = make({{k::kThemeMode, "system"}}, ui::Brightness::dark);
  EXPECT_EQ(s.value().palette, CorvanePalette::graphite);
  s.followSystemBrightness();
  int before = notified;
  platform.setPlatformBrightness(ui::Brightness::light);
  EXPECT_EQ(s.value().palette, CorvanePalette::cloud);
  EXPECT_EQ(notified, before + 1);
  EXPECT_TRUE(doc.writes.empty());
  s.dispose();
  platform.setPlatformBrightness(ui::Brightness::dark);
  EXPECT_EQ(s.value().palette, CorvanePalette::cloud) << "ignored once disposed";
}

TEST_F(AppearancePrefsStoreTest, SetPaletteSwitchesModeUnlessSystem) {
  auto& s = make();
  s.setPalette(CorvanePalette::mist).ignore();
  EXPECT_EQ(s.value().mode, AppearanceMode::light);
  EXPECT_EQ(s.value().palette, CorvanePalette::mist);
  loop.runUntilIdle();
  EXPECT_EQ(doc.values[k::kThemeMode], "light");
  EXPECT_EQ(doc.values[k::kColorPalette], "mist");
  s.setMode(AppearanceMode::system).ignore();
  s.setPalette(CorvanePalette::paper).ignore();
  EXPECT_EQ(s.value().mode, AppearanceMode::system);
  EXPECT_EQ(s.value().lightPalette, CorvanePalette::paper);
  EXPECT_EQ(s.value().darkPalette, CorvanePalette::graphite);
}

TEST_F(AppearancePrefsStoreTest, ABurstOfChangesCostsOneExtraPass) {
  auto& s = make();
  doc.holdWrites = true;
  PromptPrefs a, b, c;
  a.color = false;
  b.machine = false;
  c.branch = false;
  Future<void> first = s.setPrompt(a);
  Future<void> second = s.setPrompt(b);
  s.setPrompt(c).ignore();
  EXPECT_EQ(first.state(), second.state()) << "a running save is shared";
  while (!doc.held.empty()) {
    doc.finishOne();
    loop.runUntilIdle();
  }
  EXPECT_EQ(doc.writesOf(k::kPrompt), 2);
  EXPECT_EQ(doc.values[k::kPrompt], boost::json::serialize(c.toJson()));
  EXPECT_TRUE(first.isComplete());
}

TEST_F(AppearancePrefsStoreTest, GroupsWriteTheirKeysInOrder) {
  auto& s = make();
  s.setShadeInactivePanes(true).ignore();
  loop.runUntilIdle();
  EXPECT_EQ(doc.writes, (std::vector<std::string>{
                            std::string(k::kPanes) + "=" + boost::json::serialize(s.value().panes.toJson()),
                            std::string(k::kShadeInactivePanes) + "=true"}));
  EXPECT_EQ(s.value().panes.fade, PaneFade::surfaceAndContent);
  doc.writes.clear();
  PanePrefs surface;
  surface.fade = PaneFade::surface;
  s.setPanes(surface).ignore();
  loop.runUntilIdle();
  doc.writes.clear();
  EXPECT_TRUE(s.setShadeInactivePanes(true).isComplete()) << "surface already shades";
  s.setShadeInactivePanes(false).ignore();
  loop.runUntilIdle();
  EXPECT_EQ(doc.values[k::kShadeInactivePanes], "false");
  doc.writes.clear();
  EXPECT_TRUE(s.setPaneOpacity(0.5).isComplete());
  s.setPaneOpacity(std::nan("")).ignore();
  EXPECT_TRUE(doc.writes.empty()) << "NaN becomes 0.5, the current value";
  s.setCustomBackground({.dim = 2.0}).ignore();
  loop.runUntilIdle();
  EXPECT_EQ(doc.values[k::kCustomBackground], R"({"dim":8E-1,"fit":"fill"})");
}

TEST_F(AppearancePrefsStoreTest, AFailedWriteEndsTheSaveAndTheNextChangeWritesAgain) {
  auto& s = make();
  doc.holdWrites = true;
  Future<void> f = s.setAutoRenameTabs(true);
  doc.finishOne(false);
  loop.runUntilIdle();
  EXPECT_TRUE(f.isComplete());
  EXPECT_TRUE(s.value().autoRenameTabs) << "memory keeps the choice";
  s.setAutoRenameTabs(false).ignore();
  doc.finishOne();
  loop.runUntilIdle();
  EXPECT_EQ(doc.values[k::kAutoRenameTabs], "false");
}

TEST_F(AppearancePrefsStoreTest, ALockedDocumentIsNeverWrittenOver) {
  doc.locked = true;
  auto& s = make({{k::kThemeMode, "light"}, {k::kLightPalette, "mist"}});
  EXPECT_TRUE(s.loadFailed());
  EXPECT_EQ(s.value().mode, AppearanceMode::dark) << "defaults for the session";
  Future<void> f = s.setPalette(CorvanePalette::paper);
  loop.runUntilIdle();
  EXPECT_TRUE(f.isComplete());
  EXPECT_EQ(s.value().palette, CorvanePalette::paper);
  EXPECT_TRUE(doc.writes.empty());
  EXPECT_EQ(doc.values[k::kLightPalette], "mist");
}

// Encoded images are texts "IMG <width> <height> <frames>"; decoding keeps
// the size asked for, and PNG output is "PNG <width> <height>".
class TextImageCodec final : public ui::ImageCodec {
 public:
  ui::DecodedImage decode(const std::string& id, const std::vector<uint8_t>& bytes, ui::TargetSize target) override {
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string tag;
    int w = 0, h = 0, frames = 0;
    if (!(in >> tag >> w >> h >> frames) || tag != "IMG") throw ui::ImageDecodeError("not an image");
    return {{id, target.width.value_or(w), target.height.value_or(h)}, frames};
  }
  std::vector<uint8_t> encodePng(const ui::ImageRef& image) override {
    std::string png = "PNG " + std::to_string(image.width) + " " + std::to_string(image.height);
    return {png.begin(), png.end()};
  }
  ui::ImageRef renderSvg(const std::string& id, const std::vector<uint8_t>&, int width, int height) override {
    return {id, width, height};
  }
};

class CustomBackgroundTest : public AppearancePrefsStoreTest {
 protected:
  std::filesystem::path root = std::filesystem::temp_directory_path() /
                               ("corvane-backgrounds-" + std::to_string(::getpid()) + "-" +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::string dir = (root / "backgrounds").string();
  TextImageCodec codec;
  FakeClock clock;

  void SetUp() override {
    std::filesystem::create_directories(root);
    doc.values.clear();
    store = std::make_unique<AppearancePrefsStore>(doc, &platform, dir,
                                                   BackgroundSeams{.codec = &codec, .clock = &clock});
  }
  void TearDown() override {
    AppearancePrefsStoreTest::TearDown();
    std::filesystem::remove_all(root);
  }
  std::string source(const std::string& name, const std::string& content) {
    std::ofstream((root / name).string(), std::ios::binary) << content;
    return (root / name).string();
  }
  std::optional<std::string> choose(const std::string& path) {
    Future<std::optional<std::string>> f = store->chooseCustomBackground(path);
    loop.runUntilIdle();
    EXPECT_TRUE(f.isComplete());
    return f.value();
  }
  std::vector<std::string> folder() {
    std::vector<std::string> out;
    if (!std::filesystem::exists(dir)) return out;
    for (auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    return out;
  }
  std::string stored() {
    std::ifstream in(*store->customBackgroundFile(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(CustomBackgroundTest, ImportsScalesAndReencodes) {
  struct Case {
    std::string file, content;
    std::optional<std::string> refusal;
    std::string storedContent, extension;
  };
  const std::vector<Case> cases = {
      {"PHOTO.JPG", "IMG 1920 1080 1", std::nullopt, "IMG 1920 1080 1", ".jpg"},
      {"wide.png", "IMG 5000 2000 1", std::nullopt, "PNG 3840 1536", ".png"},
      {"anim.webp", "IMG 800 600 3", std::nullopt, "PNG 800 600", ".png"},
      {"photo.jpeg", "IMG 10 10 1", std::nullopt, "IMG 10 10 1", ".jpg"},
      {"picture.gif", "IMG 10 10 1", "Use a PNG, JPEG or WebP image.", "", ""},
      {"fake.png", "hello", "That image couldn’t be opened.", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    AppearancePrefs before = store->value();
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(choose(source(c.file, c.content)), c.refusal);
    if (c.refusal) {
      EXPECT_EQ(store->value(), before) << "a refused import changes nothing";
      continue;
    }
    EXPECT_EQ(store->value().background, CorvaneBackground::custom);
    EXPECT_EQ(stored(), c.storedContent);
    EXPECT_EQ(std::filesystem::path(*store->value().custom.image).extension(), c.extension);
    EXPECT_EQ(folder(), std::vector<std::string>{*store->value().custom.image}) << "the previous image goes";
  }
}

TEST_F(CustomBackgroundTest, SizeIsCheckedBeforeReading) {
  std::string exact = source("exact.png", "");
  std::filesystem::resize_file(exact, kMaxBackgroundBytes);
  EXPECT_EQ(choose(exact), "That image couldn’t be opened.") << "20 MiB passes the size check";
  std::string over = source("over.png", "");
  std::filesystem::resize_file(over, kMaxBackgroundBytes + 1);
  EXPECT_EQ(choose(over), "Images must be 20 MB or smaller.");
  EXPECT_EQ(choose((root / "missing.png").string()), "Couldn’t read that file.");
}

TEST_F(CustomBackgroundTest, RemovingKeepsABuiltInBackgroundAndEmptiesTheFolder) {
  ASSERT_EQ(choose(source("a.png", "IMG 10 10 1")), std::nullopt);
  store->setBackground(CorvaneBackground::lake).ignore();
  source("stray.partial", "x");
  std::filesystem::copy_file(root / "stray.partial", std::filesystem::path(dir) / "stray.partial");
  Future<void> f = store->removeCustomBackground();
  loop.runUntilIdle();
  EXPECT_TRUE(f.isComplete());
  EXPECT_EQ(store->value().background, CorvaneBackground::lake);
  EXPECT_EQ(store->value().custom.image, std::nullopt);
  EXPECT_EQ(store->customBackgroundFile(), std::nullopt);
  EXPECT_TRUE(folder().empty());
}

TEST(AppearanceEnums, NamesAndLabels) {
  EXPECT_EQ(appearanceModeById("system"), AppearanceMode::system);
  EXPECT_EQ(appearanceModeById("System"), std::nullopt);
  EXPECT_EQ(appearanceModeLabel(AppearanceMode::system).rfind("Match ", 0), 0u);
  EXPECT_NE(appearanceModeLabel(AppearanceMode::system), "Match macOS");
  EXPECT_EQ(paneFadeLabel(PaneFade::surfaceAndContent), "Surface & Content");
  EXPECT_EQ(promptStyleDescription(PromptStyle::powerline), "Joined segments with angled separators");
  EXPECT_EQ(backgroundFitFromId("Tile"), BackgroundFit::fill);
  EXPECT_EQ(backgroundAsset(CorvaneBackground::lake), "assets/swarm-wallpapers/swarm-welcome-dusk.jpg");
  EXPECT_EQ(backgroundAsset(CorvaneBackground::aurora), std::nullopt);
  EXPECT_EQ(boost::json::serialize(PromptPrefs{}.toJson()),
            R"({"style":"symbols","color":true,"machine":true,"project":true,"branch":true,"statusStyle":"standard"})");
}

}  // namespace
}  // namespace corvane
