#include "app/shortcuts/terminal_name_prompt.h"

#include <gtest/gtest.h>

#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/navigator.h"

namespace corvane {
namespace {

using ui::LogicalKey;

// A window with a navigator; the prompt opens over it without a keymap.
struct NamePromptFixture {
  ui::ViewTester t{{700, 500}};
  ui::BuildContext* home = nullptr;
  std::optional<Future<std::optional<std::string>>> result;
  std::vector<std::string> saved;

  NamePromptFixture() {
    t.mount(ui::make<ui::Navigator>({.home = ui::make<ui::Builder>({.builder = [this](ui::BuildContext& c) {
                                       home = &c;
                                       return ui::SizedBox::shrink();
                                     }})}));
    t.pump();
  }
  ~NamePromptFixture() {
    t.mount(ui::SizedBox::shrink());
    t.pump();
  }
  void open(TerminalNamePrompt::Args a) {
    result = showTerminalNamePrompt(*home, std::move(a));
    settle();
  }
  void settle() {
    t.pump();
    t.loop().runUntilIdle();
    t.pump();
  }
  ui::Element& field(const std::string& key = "agent-rename-input") { return t.one(t.byKey(ui::Key(key))); }
  void retype(const std::string& text, const std::string& key = "agent-rename-input") {
    t.enterText(field(key), text);
    settle();
  }
  void tapSave() {
    t.tap(t.one(t.byKey(ui::Key("name-prompt-save"))));
    settle();
  }
  bool closed() const { return result && result->isComplete(); }
  std::string status() {
    auto found = t.byKey(ui::Key("name-prompt-status"));
    return found.empty() ? "" : t.textsUnder(*found.front()).front();
  }
};

TerminalNamePrompt::Args agentArgs(std::function<Future<NameSaveResult>(std::string)> save) {
  return {.title = "Rename Corvane",
          .initialText = "fix-login",
          .label = "Corvane name",
          .fieldKey = "agent-rename-input",
          .subtitle = "Studio",
          .onSave = std::move(save)};
}

TEST(TerminalNamePrompt, SavesTheTrimmedNameAndCloses) {
  NamePromptFixture f;
  f.open(agentArgs([&](std::string name) {
    f.saved.push_back(name);
    return Future<NameSaveResult>::ready(std::nullopt);
  }));
  EXPECT_FALSE(f.t.byText("Studio").empty());
  f.retype("  login fixer ");
  f.tapSave();
  EXPECT_EQ(f.saved, std::vector<std::string>{"login fixer"});
  ASSERT_TRUE(f.closed());
  EXPECT_EQ(f.result->value(), "login fixer");
}

TEST(TerminalNamePrompt, ReadlineKeysEditTheName) {
  NamePromptFixture f;
  f.open(agentArgs([&](std::string name) {
    f.saved.push_back(name);
    return Future<NameSaveResult>::ready(std::nullopt);
  }));
  f.retype("login fixer");
  f.t.keyDown(ui::LogicalKey::controlLeft(), {});
  f.t.pressKey(ui::LogicalKey::character(U'w'));
  f.t.keyUp(ui::LogicalKey::controlLeft(), {});
  f.settle();
  EXPECT_EQ(f.t.editingValueOf(f.field()).text, "login ");
  f.tapSave();
  EXPECT_EQ(f.saved, std::vector<std::string>{"login"});
}

TEST(TerminalNamePrompt, RefusalsKeepThePromptOpenUntilTheNameIsEdited) {
  struct Row {
    const char* name;
    std::string typed;
    std::function<Future<NameSaveResult>(std::string)> save;
    std::string shown;
    bool saves;
  };
  const Row rows[] = {
      {"blank", "   ", [](std::string) { return Future<NameSaveResult>::ready(std::nullopt); },
       TerminalNamePrompt::kEmpty, false},
      {"refused", "taken", [](std::string) { return Future<NameSaveResult>::ready("Rename failed: NAME_TAKEN"); },
       "Rename failed: NAME_TAKEN", true},
      {"thrown", "boom",
       [](std::string) { return Future<NameSaveResult>::failed(std::runtime_error("connection reset")); },
       TerminalNamePrompt::kSaveFailed, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    NamePromptFixture f;
    int calls = 0;
    auto save = r.save;
    f.open(agentArgs([&](std::string n) {
      ++calls;
      return save(n);
    }));
    f.retype(r.typed);
    f.tapSave();
    EXPECT_EQ(calls, r.saves ? 1 : 0);
    EXPECT_FALSE(f.closed());
    EXPECT_EQ(f.status(), r.shown);
    EXPECT_EQ(f.t.focused()->debugLabel(), "Rename input");
    f.t.typeText("x");
    f.settle();
    EXPECT_EQ(f.status(), "");
  }
}

TEST(TerminalNamePrompt, AdoptsASaveInFlightAndClosesWhenItSucceeds) {
  NamePromptFixture f;
  Completer<NameSaveResult> running;
  TerminalNamePrompt::Args a = agentArgs([](std::string) { return Future<NameSaveResult>::ready(std::nullopt); });
  a.initialText = "new name";
  a.pendingSave = running.future();
  f.open(a);
  EXPECT_EQ(f.status(), TerminalNamePrompt::kSaving);
  EXPECT_FALSE(f.t.byText("Saving\u2026").empty());
  EXPECT_EQ(f.t.editingValueOf(f.field()).text, "new name");
  running.complete(std::nullopt);
  f.settle();
  ASSERT_TRUE(f.closed());
  EXPECT_EQ(f.result->value(), "new name");
}

TEST(TerminalNamePrompt, CancelWhileSavingClosesAndTheSaveRunsOn) {
  NamePromptFixture f;
  Completer<NameSaveResult> running;
  f.open(agentArgs([&](std::string) { return running.future(); }));
  f.tapSave();
  EXPECT_EQ(f.status(), TerminalNamePrompt::kSaving);
  f.t.tap(f.t.one(f.t.byKey(ui::Key("name-prompt-cancel"))));
  f.settle();
  ASSERT_TRUE(f.closed());
  EXPECT_FALSE(f.result->value());
  running.complete(std::nullopt);  // finishes after the prompt went
  f.settle();
}

TEST(TerminalNamePrompt, TabNamesStopAtTheirLimitAndShowTheCount) {
  NamePromptFixture f;
  f.open({.title = "Rename Tab", .initialText = "", .label = "Tab name", .fieldKey = "tab-rename-input",
          .maxLength = 80});
  f.retype(std::string(69, 'a'), "tab-rename-input");
  EXPECT_TRUE(f.t.byKey(ui::Key("name-prompt-counter")).empty());
  f.retype(std::string(70, 'a'), "tab-rename-input");
  EXPECT_FALSE(f.t.byText("70/80").empty());
  f.t.tap(f.field("tab-rename-input"));
  f.t.typeText(std::string(20, 'b'));
  f.settle();
  EXPECT_EQ(f.t.editingValueOf(f.field("tab-rename-input")).text.size(), 80u);
  f.tapSave();
  ASSERT_TRUE(f.closed());  // no save action: the name goes back to the caller
  EXPECT_EQ(f.result->value()->size(), 80u);
}

}  // namespace
}  // namespace corvane
