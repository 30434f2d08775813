// A clipboard for tests that holds one text and can be told to fail.
//
//   FakeClipboard clip; clip.fail = true;   // every read and write fails
#pragma once

#include "ui/widgets/text_editing_controller.h"

namespace corvane::ui {

class FakeClipboard final : public Clipboard {
 public:
  bool fail = false;
  std::optional<std::string> content;
  Future<std::optional<std::string>> getText() override {
    if (fail) return Future<std::optional<std::string>>::failed(ClipboardError("clipboard busy"));
    return Future<std::optional<std::string>>::ready(content);
  }
  Future<void> setText(std::string text) override {
    if (fail) return Future<void>::failed(ClipboardError("clipboard busy"));
    content = std::move(text);
    Completer<void> done;
    done.complete();
    return done.future();
  }
};

}  // namespace corvane::ui
