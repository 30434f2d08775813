#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runner/clipboard_image_channel.h"
#include "runner/community_links.h"
#include "runner/corvane_fonts.h"
#include "runner/corvane_notifications.h"
#include "runner/corvane_tray.h"
#include "runner/utils.h"
#include "runner/wic_png.h"
#include "runner/winrt_toast_platform.h"

namespace corvane::runner {
namespace {

// The application's side of the channels: records what the runner sends
// and calls the runner's handlers, decoding their replies.
class ChannelsMessenger final : public BinaryMessenger {
 public:
  std::map<std::string, Handler> handlers;
  std::vector<std::pair<std::string, ui::MethodCall>> sent;

  void Send(const std::string& channel, const std::vector<uint8_t>& message, Reply) override {
    sent.emplace_back(channel, ui::StandardMethodCodec::decodeMethodCall(message));
  }
  void SetMessageHandler(const std::string& channel, Handler handler) override {
    if (handler) {
      handlers[channel] = std::move(handler);
    } else {
      handlers.erase(channel);
    }
  }
  // None: no handler, or the "not implemented" reply.
  std::optional<ui::MethodResult> Call(const std::string& channel, const std::string& method,
                                       ui::EncodableValue arguments = ui::EncodableValue()) {
    auto it = handlers.find(channel);
    if (it == handlers.end()) return std::nullopt;
    std::optional<std::vector<uint8_t>> answer;
    it->second(ui::StandardMethodCodec::encodeMethodCall({method, std::move(arguments)}),
               [&](const std::vector<uint8_t>& bytes) { answer = bytes; });
    if (!answer || answer->empty()) return std::nullopt;
    return ui::StandardMethodCodec::decodeEnvelope(*answer);
  }
};

TEST(CommunityLinksChannelTest, LinksAreQueuedUntilReadyThenSentInOrder) {
  ChannelsMessenger app;
  auto& links = CommunityLinks::Instance();
  links.TakeQueued();
  links.OpenCommunityLink("corvane://fork/1");
  links.RegisterCommunityLinksChannel(&app);
  links.OpenCommunityLink("corvane://fork/2");
  EXPECT_TRUE(app.sent.empty());

  auto ready = app.Call("corvane/community_links", "ready");
  ASSERT_TRUE(ready && ready->success);
  EXPECT_EQ(ready->value, ui::EncodableValue(ui::EncodableList{"corvane://fork/1", "corvane://fork/2"}));
  auto again = app.Call("corvane/community_links", "ready");
  EXPECT_EQ(again->value, ui::EncodableValue(ui::EncodableList{}));
  EXPECT_EQ(app.Call("corvane/community_links", "other"), std::nullopt);

  links.OpenCommunityLinksFromCommandLine(L"corvane.exe corvane://notification/m1/a1 https://x corvane://fork/3");
  ASSERT_EQ(app.sent.size(), 2u);
  EXPECT_EQ(app.sent[0].first, "corvane/community_links");
  EXPECT_EQ(app.sent[0].second.method, "open");
  EXPECT_EQ(app.sent[0].second.arguments, ui::EncodableValue("corvane://notification/m1/a1"));
  EXPECT_EQ(app.sent[1].second.arguments, ui::EncodableValue("corvane://fork/3"));

  links.CloseCommunityLinksChannel();
  EXPECT_FALSE(links.ready());
  EXPECT_EQ(app.handlers.count("corvane/community_links"), 0u);
  links.OpenCommunityLink("corvane://fork/4");
  EXPECT_EQ(app.sent.size(), 2u);
  EXPECT_EQ(links.TakeQueued(), std::vector<std::string>{"corvane://fork/4"});
}

class FakeToastPlatform final : public ToastPlatform {
 public:
  std::string permission = "granted";
  bool showWorks = true;
  std::vector<std::pair<std::wstring, std::wstring>> shown;  // document, tag
  std::vector<std::wstring> withdrawn;
  std::string QueryPermission() override { return permission; }
  bool Show(const std::wstring& document, const std::wstring& tag) override {
    if (showWorks) shown.emplace_back(document, tag);
    return showWorks;
  }
  void Withdraw(const std::wstring& tag) override { withdrawn.push_back(tag); }
};

TEST(ToastChannelTest, EscapesTextAndKeepsOnlyNotificationLaunchLinks) {
  EXPECT_EQ(XmlEscape(L"a&b<c>\"d'\te\x01\n\r"), L"a&amp;b&lt;c&gt;&quot;d&apos;\te\n\r");
  struct Case {
    std::optional<std::string> launch;
    std::wstring uri;
  } cases[] = {
      {std::nullopt, L"corvane://notification"},
      {"corvane://notification/m1/a1", L"corvane://notification/m1/a1"},
      {"corvane://notificationX", L"corvane://notificationX"},
      {"CORVANE://notification/m1/a1", L"corvane://notification"},
      {"corvane://fork/x", L"corvane://notification"},
      {"corvane://notification/" + std::string(217, 'a'), Utf8ToWide("corvane://notification/" + std::string(217, 'a'))},
      {"corvane://notification/" + std::string(218, 'a'), L"corvane://notification"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToastLaunchUri(c.launch), c.uri) << c.launch.value_or("<none>");
  EXPECT_EQ(ToastDocument(L"A & B", L"done", L"corvane://notification/m/a"),
            L"<toast activationType=\"protocol\" launch=\"corvane://notification/m/a\"><visual><binding "
            L"template=\"ToastGeneric\"><text hint-maxLines=\"1\">A &amp; B</text><text>done</text></binding>"
            L"</visual></toast>");
}

TEST(ToastChannelTest, ShowsWithdrawsAndReportsThePermission) {
  ChannelsMessenger app;
  FakeToastPlatform platform;
  {
    CorvaneNotifications notifications(&app, platform);
    const ui::EncodableMap show{{"tag", "corvane-0011aabb"}, {"title", "Atlas"}, {"body", "Finished"},
                                {"launch", "corvane://notification/m1/a1"}};
    struct Case {
      std::string permission;
      bool showWorks;
      std::string reply;
      size_t shown;
    } cases[] = {
        {"granted", true, "granted", 1}, {"unknown", true, "granted", 1}, {"granted", false, "unknown", 0},
        {"denied", true, "denied", 0},   {"unavailable", true, "unavailable", 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.permission);
      platform.permission = c.permission;
      platform.showWorks = c.showWorks;
      platform.shown.clear();
      EXPECT_EQ(app.Call("corvane/notifications", "authorize")->value, ui::EncodableValue(c.permission));
      EXPECT_EQ(app.Call("corvane/notifications", "show", show)->value, ui::EncodableValue(c.reply));
      ASSERT_EQ(platform.shown.size(), c.shown);
      if (c.shown) {
        EXPECT_EQ(platform.shown[0].second, L"corvane-0011aabb");
        EXPECT_NE(platform.shown[0].first.find(L"launch=\"corvane://notification/m1/a1\""), std::wstring::npos);
      }
    }
    for (const ui::EncodableMap& bad : {ui::EncodableMap{{"title", "t"}, {"body", "b"}},
                                        ui::EncodableMap{{"tag", std::string(65, 't')}, {"title", "t"}, {"body", "b"}},
                                        ui::EncodableMap{{"tag", "t"}, {"title", "t"}}}) {
      auto reply = app.Call("corvane/notifications", "show", bad);
      ASSERT_TRUE(reply);
      EXPECT_FALSE(reply->success);
      EXPECT_EQ(reply->errorCode, "INVALID_NOTIFICATION");
      EXPECT_EQ(reply->errorMessage, "Missing tag, title or body");
    }
    EXPECT_TRUE(app.Call("corvane/notifications", "withdraw", ui::EncodableMap{{"tag", "t1"}})->success);
    EXPECT_TRUE(app.Call("corvane/notifications", "withdraw", ui::EncodableMap{{"tag", ""}})->success);
    EXPECT_EQ(platform.withdrawn, std::vector<std::wstring>{L"t1"});
    EXPECT_EQ(app.Call("corvane/notifications", "other"), std::nullopt);
  }
  EXPECT_EQ(app.handlers.count("corvane/notifications"), 0u);
}

TEST(ToastChannelTest, SettingsAndFailuresMapToPermissions) {
  struct Case {
    int32_t setting;
    const char* permission;
  } settings[] = {{0, "granted"}, {1, "denied"}, {2, "denied"}, {3, "denied"}, {4, "unavailable"}, {-1, "unavailable"}};
  for (const Case& c : settings) EXPECT_EQ(ToastPermissionOfSetting(c.setting), c.permission) << c.setting;
  EXPECT_EQ(ToastPermissionOfError(static_cast<HRESULT>(0x80070490)), "unknown");
  EXPECT_EQ(ToastPermissionOfError(static_cast<HRESULT>(0x80040154)), "unavailable");
  EXPECT_EQ(ToastPermissionOfError(E_FAIL), "unavailable");
}

// Wine has no toast classes: the platform says so instead of failing.
TEST(ToastChannelTest, TheRuntimePlatformAnswersWithoutTheToastClasses) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  WinRtToastPlatform platform;
  const std::string permission = platform.QueryPermission();
  EXPECT_TRUE(permission == "unavailable" || permission == "unknown") << permission;
  EXPECT_FALSE(platform.Show(ToastDocument(L"t", L"b", L"corvane://notification"), L"corvane-00000001"));
  platform.Withdraw(L"corvane-00000001");
  CoUninitialize();
}

std::vector<uint8_t> PngChunk(std::string type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out{uint8_t(data.size() >> 24), uint8_t(data.size() >> 16), uint8_t(data.size() >> 8),
                           uint8_t(data.size())};
  for (char c : type) out.push_back(static_cast<uint8_t>(c));
  for (uint8_t b : data) out.push_back(b);
  for (int i = 0; i < 4; ++i) out.push_back(0);  // the checksum is not looked at
  return out;
}

std::vector<uint8_t> SmallPng(std::vector<uint8_t> tail = {}) {
  std::vector<uint8_t> png{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  for (const auto& chunk : {PngChunk("IHDR", std::vector<uint8_t>(13, 1)), PngChunk("IDAT", {1, 2, 3}),
                            PngChunk("IEND", {})})
    png.insert(png.end(), chunk.begin(), chunk.end());
  png.insert(png.end(), tail.begin(), tail.end());
  return png;
}

TEST(ClipboardChannelTest, APngBlockIsCutAfterItsIendChunk) {
  const std::vector<uint8_t> png = SmallPng();
  std::vector<uint8_t> withTail = SmallPng({9, 9, 9, 9, 9});
  EXPECT_EQ(TrimPngAtIend(withTail.data(), withTail.size()), png);
  std::vector<uint8_t> noEnd(png.begin(), png.end() - 12);
  EXPECT_EQ(TrimPngAtIend(noEnd.data(), noEnd.size()), noEnd);
  std::vector<uint8_t> overrun = png;
  overrun[8] = 0x7F;  // the first chunk claims more than the block holds
  EXPECT_EQ(TrimPngAtIend(overrun.data(), overrun.size()), overrun);
}

// A device-independent bitmap block: the first `headerSize` bytes of a V5
// header, then `extra` (masks after a short header, a palette), then rows.
std::vector<uint8_t> Dib(uint32_t headerSize, int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                         const std::vector<uint8_t>& rows, std::vector<uint8_t> extra = {}, uint32_t colours = 0,
                         uint32_t redMask = 0x00FF0000) {
  BITMAPV5HEADER header{};
  header.bV5Size = headerSize;
  header.bV5Width = width;
  header.bV5Height = height;
  header.bV5Planes = 1;
  header.bV5BitCount = bits;
  header.bV5Compression = compression;
  header.bV5ClrUsed = colours;
  header.bV5RedMask = redMask;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  std::vector<uint8_t> out(headerSize);
  std::memcpy(out.data(), &header, std::min<size_t>(headerSize, sizeof header));
  out.insert(out.end(), extra.begin(), extra.end());
  out.insert(out.end(), rows.begin(), rows.end());
  return out;
}

std::vector<uint8_t> Masks(uint32_t red) {
  std::vector<uint8_t> out;
  for (uint32_t m : {red, 0x0000FF00u, 0x000000FFu})
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(m >> (8 * i)));
  return out;
}

// Pixels as B, G, R, A.
const std::vector<uint8_t> kA{1, 2, 3, 40}, kB{4, 5, 6, 50}, kC{7, 8, 9, 60}, kD{10, 11, 12, 70};
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
std::vector<uint8_t> Opaque(std::vector<uint8_t> pixels) {
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  return pixels;
}
std::vector<uint8_t> Rgb(const std::vector<uint8_t>& pixel) { return {pixel[0], pixel[1], pixel[2]}; }
std::vector<uint8_t> ZeroAlpha(std::vector<uint8_t> pixels) {
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0;
  return pixels;
}

// COM for the imaging component, on this thread as on the runner's.
class WicTest : public ::testing::Test {
 protected:
  WicTest() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~WicTest() override { CoUninitialize(); }
};

TEST_F(WicTest, BitmapsConvertAsTheirHeaderSaysOrNotAtAll) {
  const std::vector<uint8_t> upright = Join({kA, kB, kC, kD});  // 2 x 2, top-down
  const std::vector<uint8_t> bottomUp = Join({kC, kD, kA, kB});
  struct Case {
    const char* what;
    std::vector<uint8_t> dib;
    std::optional<std::vector<uint8_t>> pixels;  // top-down, none: refused
  } cases[] = {
      {"32-bit bottom-up", Dib(40, 2, 2, 32, BI_RGB, bottomUp), upright},
      {"32-bit top-down", Dib(40, 2, -2, 32, BI_RGB, upright), upright},
      {"32-bit with no alpha is opaque", Dib(40, 2, 2, 32, BI_RGB, ZeroAlpha(bottomUp)), Opaque(upright)},
      {"24-bit rows padded to 4 bytes", Dib(40, 2, 2, 24, BI_RGB, Join({Rgb(kC), Rgb(kD), {0, 0}, Rgb(kA), Rgb(kB), {0, 0}})),
       Opaque(upright)},
      {"masks after a short header", Dib(40, 2, 2, 32, BI_BITFIELDS, bottomUp, Masks(0x00FF0000)), upright},
      {"masks inside a V5 header", Dib(124, 2, 2, 32, BI_BITFIELDS, bottomUp), upright},
      {"a palette is skipped", Dib(40, 2, 2, 32, BI_RGB, bottomUp, std::vector<uint8_t>(8, 0xEE), 2), upright},
      {"other masks", Dib(40, 2, 2, 32, BI_BITFIELDS, bottomUp, Masks(0x000000FF)), std::nullopt},
      {"other masks in a V5 header", Dib(124, 2, 2, 32, BI_BITFIELDS, bottomUp, {}, 0, 0xFF000000), std::nullopt},
      {"16-bit", Dib(40, 2, 2, 16, BI_RGB, std::vector<uint8_t>(8)), std::nullopt},
      {"palettised", Dib(40, 2, 2, 8, BI_RGB, std::vector<uint8_t>(8), std::vector<uint8_t>(8), 2), std::nullopt},
      {"compressed", Dib(40, 2, 2, 8, BI_RLE8, std::vector<uint8_t>(8)), std::nullopt},
      {"rows cut short", Dib(40, 2, 2, 32, BI_RGB, std::vector<uint8_t>(bottomUp.begin(), bottomUp.end() - 1)),
       std::nullopt},
      {"no width", Dib(40, 0, 2, 32, BI_RGB, bottomUp), std::nullopt},
      {"header larger than the block", Dib(40, 2, 2, 32, BI_RGB, {}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto png = DibToPng(c.dib.data(), c.dib.size());
    ASSERT_EQ(png.has_value(), c.pixels.has_value());
    if (!png) continue;
    auto back = DecodePngToBgra(png->data(), png->size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 2u);
    EXPECT_EQ(back->height, 2u);
    EXPECT_EQ(back->pixels, *c.pixels);
  }
  std::vector<uint8_t> header(39);
  EXPECT_FALSE(DibToPng(header.data(), header.size()));
  EXPECT_FALSE(DibToPng(nullptr, 0));
}

class ClipboardWindowTest : public WicTest {
 protected:
  ClipboardWindowTest() {
    owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  }
  ~ClipboardWindowTest() override { DestroyWindow(owner); }
  // Puts blocks on the clipboard, each under its format.
  void Put(std::initializer_list<std::pair<UINT, std::vector<uint8_t>>> blocks) {
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    for (const auto& [format, bytes] : blocks) {
      HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
      std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
      GlobalUnlock(block);
      EXPECT_NE(SetClipboardData(format, block), nullptr);
    }
    CloseClipboard();
  }
  std::optional<BgraImage> ReadAsImage(ChannelsMessenger& app) {
    auto read = app.Call("corvane/clipboard_image", "readImagePng");
    if (!read || !read->success) return std::nullopt;
    const auto* bytes = read->value.get<std::vector<uint8_t>>();
    if (!bytes) return std::nullopt;
    return DecodePngToBgra(bytes->data(), bytes->size());
  }
  // Hands one handle to the clipboard, alone.
  void PutHandle(UINT format, HANDLE handle) {
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    EXPECT_NE(SetClipboardData(format, handle), nullptr);
    CloseClipboard();
  }
  static void ExpectTwoByTwo(const std::optional<BgraImage>& image) {
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 2u);
    EXPECT_EQ(image->height, 2u);
  }
  HWND owner = nullptr;
};

TEST_F(ClipboardWindowTest, TheChannelRoundTripsAnImage) {
  ASSERT_NE(owner, nullptr);
  ChannelsMessenger app;
  ClipboardImageChannel channel(&app, owner);
  const std::optional<std::vector<uint8_t>> png = BgraToPng({2, 2, Join({kA, kB, kC, kD})});
  ASSERT_TRUE(png);
  auto written = app.Call("corvane/clipboard_image", "writeImagePng", *png);
  ASSERT_TRUE(written && written->success);
  EXPECT_EQ(written->value, ui::EncodableValue(true));
  auto read = app.Call("corvane/clipboard_image", "readImagePng");
  ASSERT_TRUE(read && read->success);
  EXPECT_EQ(read->value, ui::EncodableValue(*png));

  // Beside the bytes as given: the image as a V5 bitmap, bottom-up, straight alpha.
  ASSERT_TRUE(OpenClipboard(owner));
  HANDLE dib = GetClipboardData(CF_DIBV5);
  ASSERT_NE(dib, nullptr);
  const auto* block = static_cast<const uint8_t*>(GlobalLock(dib));
  ASSERT_GE(GlobalSize(dib), sizeof(BITMAPV5HEADER) + 16);
  BITMAPV5HEADER header;
  std::memcpy(&header, block, sizeof header);
  const std::vector<uint8_t> rows(block + sizeof header, block + sizeof header + 16);
  GlobalUnlock(dib);
  CloseClipboard();
  EXPECT_EQ(header.bV5Size, 124u);
  EXPECT_EQ(header.bV5Width, 2);
  EXPECT_EQ(header.bV5Height, 2);
  EXPECT_EQ(header.bV5BitCount, 32);
  EXPECT_EQ(header.bV5Compression, DWORD{BI_BITFIELDS});
  EXPECT_EQ(header.bV5AlphaMask, 0xFF000000u);
  EXPECT_EQ(header.bV5CSType, 0x73524742u);  // LCS_sRGB
  EXPECT_EQ(header.bV5Intent, DWORD{LCS_GM_IMAGES});
  EXPECT_EQ(rows, Join({kC, kD, kA, kB}));

  for (const std::vector<uint8_t>& bad : {std::vector<uint8_t>{1, 2, 3}, std::vector<uint8_t>{},
                                          std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'},
                                          SmallPng()}) {
    EXPECT_EQ(app.Call("corvane/clipboard_image", "writeImagePng", bad)->value, ui::EncodableValue(false));
  }
  auto wrong = app.Call("corvane/clipboard_image", "writeImagePng", "not bytes");
  EXPECT_FALSE(wrong->success);
  EXPECT_EQ(wrong->errorCode, "INVALID_ARGUMENT");
  EXPECT_EQ(wrong->errorMessage, "expected PNG bytes");
  auto listed = app.Call("corvane/clipboard_image", "writeImagePng", ui::EncodableList{1, 2});
  EXPECT_EQ(listed->errorCode, "INVALID_ARGUMENT");
  EXPECT_EQ(app.Call("corvane/clipboard_image", "other"), std::nullopt);
}

TEST_F(ClipboardWindowTest, WithoutAPngBlockTheBitmapIsEncoded) {
  ASSERT_NE(owner, nullptr);
  ChannelsMessenger app;
  ClipboardImageChannel channel(&app, owner);
  const UINT pngFormat = RegisterClipboardFormatW(L"PNG");
  const std::vector<uint8_t> bitmap = Dib(40, 2, 2, 32, BI_RGB, Join({kC, kD, kA, kB}));

  Put({{CF_DIB, bitmap}});
  auto image = ReadAsImage(app);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixels, Join({kA, kB, kC, kD}));

  // A "PNG" block without the signature is passed over.
  Put({{pngFormat, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g', '!'}}, {CF_DIB, bitmap}});
  image = ReadAsImage(app);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixels, Join({kA, kB, kC, kD}));

  // A bitmap the converter refuses: the system's own bitmap of the block
  // (CF_BITMAP, made from it on request) is encoded instead.
  Put({{CF_DIB, Dib(40, 2, 2, 16, BI_RGB, std::vector<uint8_t>(8))}});
  ExpectTwoByTwo(ReadAsImage(app));
}

TEST_F(ClipboardWindowTest, AGdiBitmapComesBackAsAnImageAndAloneOpaque) {
  ASSERT_NE(owner, nullptr);
  const std::vector<uint8_t> bits = Join({kA, kB, kC, kD});
  HBITMAP bitmap = CreateBitmap(2, 2, 1, 32, bits.data());
  ASSERT_NE(bitmap, nullptr);
  // Encoded from the bitmap itself, its alpha is ignored.
  auto png = HbitmapToPng(bitmap);
  ASSERT_TRUE(png);
  auto alone = DecodePngToBgra(png->data(), png->size());
  ASSERT_TRUE(alone);
  EXPECT_EQ(alone->pixels, Opaque(bits));
  EXPECT_EQ(HbitmapToPng(nullptr), std::nullopt);

  // On the clipboard the system also offers it as CF_DIB, which comes first.
  PutHandle(CF_BITMAP, bitmap);
  ChannelsMessenger app;
  ClipboardImageChannel channel(&app, owner);
  ExpectTwoByTwo(ReadAsImage(app));
}

TEST_F(ClipboardWindowTest, CopiedFilesComeBackAsPathsInOrder) {
  ASSERT_NE(owner, nullptr);
  const std::wstring files = std::wstring(L"C:\\a b.txt") + L'\0' + L"C:\\caf\u00E9" + L'\0' + L'\0';
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + files.size() * sizeof(wchar_t));
  ASSERT_NE(block, nullptr);
  auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), files.data(), files.size() * sizeof(wchar_t));
  GlobalUnlock(block);
  PutHandle(CF_HDROP, block);

  ChannelsMessenger app;
  ClipboardImageChannel channel(&app, owner);
  auto paths = app.Call("corvane/clipboard_image", "readFilePaths");
  ASSERT_TRUE(paths && paths->success);
  EXPECT_EQ(paths->value, ui::EncodableValue(ui::EncodableList{"C:\\a b.txt", "C:\\caf\xC3\xA9"}));
}

TEST(TrayMenuTest, LabelsAndAges) {
  struct Label {
    std::string title;
    std::wstring label;
  } labels[] = {
      {"R&D", L"R&&D"},
      {"a\tb\nc", L"a b c"},
      {std::string(70, 'x'), std::wstring(59, L'x') + L"\u2026"},
      {std::string(58, 'x') + "\xF0\x9F\x98\x80" + std::string(10, 'y'), std::wstring(58, L'x') + L"\u2026"},
      {std::string(60, 'x'), std::wstring(60, L'x')},
  };
  for (const Label& c : labels) EXPECT_EQ(TrayMenuLabel(c.title), c.label) << c.title;
  const int64_t now = 1'700'000'000'000;
  struct Age {
    int64_t millis;
    bool ready;
    std::wstring age;
  } ages[] = {
      {0, true, L""},         {now - 30'000, true, L"now"},     {now - 30'000, false, L"30s"},
      {now + 5'000, false, L"0s"}, {now - 125 * 60'000, false, L"2h"}, {now - 61'000, true, L"1m"},
      {now - 3 * 86'400'000LL, true, L"3d"},
  };
  for (const Age& c : ages) EXPECT_EQ(FormatEntryAge(c.millis, c.ready, now), c.age);
}

std::wstring MenuText(HMENU menu, int index) {
  wchar_t buffer[256] = {};
  GetMenuStringW(menu, index, buffer, 256, MF_BYPOSITION);
  return buffer;
}

TEST(TrayMenuTest, TheMenuIsBuiltFromAnUpdateAndAChoiceComesBackAsSelected) {
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  ChannelsMessenger app;
  int quits = 0;
  auto tray = std::make_shared<CorvaneTray>(&app, window, [&] { ++quits; });
  tray->Start();

  ui::EncodableList entries;
  for (int i = 0; i < 7; ++i) {
    entries.emplace_back(ui::EncodableMap{{"machineId", "m"}, {"agentId", "a" + std::to_string(i)},
                                          {"title", "Agent " + std::to_string(i)}, {"unread", true},
                                          {"custom", int32_t{i}}});
  }
  entries.emplace_back(ui::EncodableMap{{"title", "read already"}, {"unread", false}});
  entries[1] = ui::EncodableMap{{"title", "Gone"}, {"unread", true}, {"unavailable", ""}};
  const ui::EncodableMap update{{"entries", entries},
                                {"workingEntries", ui::EncodableList{ui::EncodableMap{{"title", "Busy"}}}},
                                {"workspaceAvailable", true}};
  auto reply = app.Call("corvane/status_menu", "update", update);
  ASSERT_TRUE(reply && reply->success);
  EXPECT_EQ(tray->Tooltip(), L"Corvane \u00B7 7 unread");

  HMENU menu = tray->BuildStatusMenu();
  ASSERT_NE(menu, nullptr);
  const std::vector<std::wstring> expected{L"Ready (7)", L"Agent 0", L"Gone",         L"Agent 2", L"Agent 3",
                                           L"Agent 4",   L"2 more",  L"",             L"Working (1)", L"Busy",
                                           L"",          L"Open Corvane", L"Quit"};
  ASSERT_EQ(GetMenuItemCount(menu), static_cast<int>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(MenuText(menu, static_cast<int>(i)), expected[i]) << i;
  EXPECT_NE(GetMenuState(menu, kTrayReadyBase + 1, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_EQ(GetMenuState(menu, kTrayReadyBase + 2, MF_BYCOMMAND) & MF_GRAYED, 0u);
  DestroyMenu(menu);

  tray->ChooseCommand(kTrayReadyBase + 3);
  tray->ChooseCommand(kTrayWorkingBase);
  tray->ChooseCommand(kTrayReadyBase + 5);  // not in the menu
  tray->ChooseCommand(kTrayMenuQuit);
  ASSERT_EQ(app.sent.size(), 2u);
  EXPECT_EQ(app.sent[0].second.method, "selected");
  EXPECT_EQ(app.sent[0].second.arguments, entries[3]);
  EXPECT_EQ(app.sent[1].second.arguments, ui::EncodableValue(ui::EncodableMap{{"title", "Busy"}}));
  EXPECT_EQ(quits, 1);

  // Without the workspace: no working entries and the empty state asks to open it.
  app.Call("corvane/status_menu", "update", ui::EncodableMap{{"entries", ui::EncodableList{}},
                                                             {"workingEntries", ui::EncodableList{ui::EncodableMap{}}}});
  EXPECT_EQ(tray->Tooltip(), L"Corvane");
  menu = tray->BuildStatusMenu();
  EXPECT_EQ(MenuText(menu, 0), L"Open Corvane to get started");
  EXPECT_EQ(GetMenuItemCount(menu), 4);
  DestroyMenu(menu);
  EXPECT_EQ(app.Call("corvane/status_menu", "other"), std::nullopt);

  auto quit = app.Call("corvane/status_menu", "quit");
  EXPECT_TRUE(quit && quit->success);
  EXPECT_EQ(quits, 2);
  tray->Shutdown();
  EXPECT_EQ(app.handlers.count("corvane/status_menu"), 0u);
  DestroyWindow(window);
}

CorvaneFonts* gTimerFonts = nullptr;

LRESULT CALLBACK FontsTestWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (gTimerFonts && gTimerFonts->HandleTimer(message, wparam)) return 0;
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Runs the thread's messages until `done` or 20 s have passed.
bool PumpMessagesUntil(const std::function<bool()>& done) {
  const ULONGLONG deadline = GetTickCount64() + 20000;
  MSG msg;
  while (!done() && GetTickCount64() < deadline) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  return done();
}

TEST(FontsChannelTest, FamiliesComeBackThroughTheTimerToEveryWaitingCall) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = FontsTestWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"CorvaneFontsTest";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  ChannelsMessenger app;
  auto fonts = std::make_shared<CorvaneFonts>(&app, window);
  fonts->Register();
  gTimerFonts = fonts.get();

  std::vector<std::vector<uint8_t>> replies;
  auto ask = [&] {
    app.handlers.at("corvane/fonts")(ui::StandardMethodCodec::encodeMethodCall({"listFonts", {}}),
                                     [&](const std::vector<uint8_t>& bytes) { replies.push_back(bytes); });
  };
  ask();
  ask();  // joins the running enumeration
  EXPECT_TRUE(replies.empty());  // the platform thread did not wait
  ASSERT_TRUE(PumpMessagesUntil([&] { return replies.size() == 2; }));
  EXPECT_EQ(replies[0], replies[1]);
  ui::MethodResult result = ui::StandardMethodCodec::decodeEnvelope(replies[0]);
  ASSERT_TRUE(result.success);
  const auto* list = result.value.get<ui::EncodableList>();
  ASSERT_NE(list, nullptr);
  ASSERT_FALSE(list->empty());
  for (const ui::EncodableValue& family : *list) {
    ASSERT_NE(family.find(ui::EncodableValue("family")), nullptr);
    ASSERT_NE(family.find(ui::EncodableValue("mono")), nullptr);
    EXPECT_NE(family.find(ui::EncodableValue("family"))->asString()->substr(0, 1), "@");
  }
  EXPECT_EQ(app.Call("corvane/fonts", "other"), std::nullopt);

  // A call waiting when the service ends is told so.
  replies.clear();
  ask();
  fonts->CancelJob();
  ASSERT_EQ(replies.size(), 1u);
  result = ui::StandardMethodCodec::decodeEnvelope(replies[0]);
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.errorCode, "CANCELLED");
  EXPECT_EQ(app.handlers.count("corvane/fonts"), 0u);
  gTimerFonts = nullptr;
  DestroyWindow(window);
}

TEST(FontsChannelTest, MonoNeedsFixedPitchAndNoSymbolSet) {
  CorvaneFonts::Job job;
  job.families[L"B Mono"] = {true, false};
  job.families[L"A Sans"] = {false, false};
  job.families[L"C Symbols"] = {true, true};
  ui::EncodableList list = BuildFontList(job);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], ui::EncodableValue(ui::EncodableMap{{"family", "A Sans"}, {"mono", false}}));
  EXPECT_EQ(list[1], ui::EncodableValue(ui::EncodableMap{{"family", "B Mono"}, {"mono", true}}));
  EXPECT_EQ(list[2], ui::EncodableValue(ui::EncodableMap{{"family", "C Symbols"}, {"mono", false}}));
}

}  // namespace
}  // namespace corvane::runner
