#include "app/clipboard/native_clipboard.h"

#include <gtest/gtest.h>

#include "ui/testing/fake_messenger.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

TEST(NativeClipboardTest, RepliesPassAndEveryFailureIsAnEmptyAnswer) {
  FakeLoop loop;
  ui::PlatformMessenger messenger;
  ui::FakeMessenger runner(messenger);
  NativeClipboard clipboard(&messenger);
  const std::vector<uint8_t> png{137, 80, 78, 71, 13, 10, 26, 10};

  struct Case {
    const char* name;
    ui::MethodCallHandler handler;  // null: no handler at all
    std::optional<std::vector<uint8_t>> image;
    std::vector<std::string> paths;
    bool written;
  } cases[] = {
      {"answers",
       [&](const ui::MethodCall& call) -> Future<ui::EncodableValue> {
         if (call.method == "readImagePng") return Future<ui::EncodableValue>::ready(png);
         if (call.method == "readFilePaths")
           return Future<ui::EncodableValue>::ready(ui::EncodableList{"/a", int32_t{3}, "/b"});
         EXPECT_EQ(call.arguments, ui::EncodableValue(png));
         return Future<ui::EncodableValue>::ready(true);
       },
       png,
       {"/a", "/b"},
       true},
      {"nothing there",
       [](const ui::MethodCall&) { return Future<ui::EncodableValue>::ready(ui::EncodableValue()); },
       std::nullopt,
       {},
       false},
      {"errors",
       [](const ui::MethodCall&) { return Future<ui::EncodableValue>::failed(ui::PlatformException("X")); },
       std::nullopt,
       {},
       false},
      {"no handler", nullptr, std::nullopt, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.handler) {
      runner.replyWith(kClipboardImageChannel, "", c.handler);
    } else {
      runner.noHandler(kClipboardImageChannel);
    }
    auto image = clipboard.readImagePng();
    auto paths = clipboard.readFilePaths();
    auto written = clipboard.writeImagePng(png);
    loop.runUntilIdle();
    EXPECT_EQ(image.value(), c.image);
    EXPECT_EQ(paths.value(), c.paths);
    EXPECT_EQ(written.value(), c.written);
  }
}

}  // namespace
}  // namespace corvane
