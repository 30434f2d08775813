#include "app/shortcuts/key_stroke.h"

#include <gtest/gtest.h>

#include "app/shortcuts/keymap_format_error.h"

namespace corvane {
namespace {

using ui::LogicalKey;

TEST(KeyStroke, ParsesToCanonicalText) {
  struct Case {
    const char* text;
    const char* canonical;
  } cases[] = {
      {"Ctrl+K", "ctrl+k"}, {"ctrl+k", "ctrl+k"}, {"control+k", "ctrl+k"}, {"k+ctrl", "ctrl+k"},
      {"cmd+shift+p", "cmd+shift+p"}, {"shift+super+p", "cmd+shift+p"},
      {"shift+cmd+ctrl+k", "ctrl+cmd+shift+k"}, {"opt+x", "alt+x"}, {"option+x", "alt+x"},
      {"Esc", "escape"}, {"return", "enter"}, {"pgdn", "pagedown"}, {"spacebar", "space"},
      {"[", "bracketleft"}, {"ctrl+=", "ctrl+equal"}, {"f1", "f1"}, {"f24", "f24"},
      {"alt+insert", "alt+insert"}, {"command+7", "cmd+7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    KeyStroke s = KeyStroke::parse(c.text);
    EXPECT_EQ(s.toString(), c.canonical);
    EXPECT_EQ(KeyStroke::parse(s.toString()), s);
    EXPECT_EQ(KeyStrokeHash{}(KeyStroke::parse(s.toString())), KeyStrokeHash{}(s));
  }
}

TEST(KeyStroke, ParseErrorsNameTheTextAsPassed) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"ctrl+control+k", "Repeated modifier in \"ctrl+control+k\""},
      {"ctrl+k+j", "Expected one key in \"ctrl+k+j\""},
      {"ctrl++k", "Expected one key in \"ctrl++k\""},
      {"k+", "Expected one key in \"k+\""},
      {"", "Expected one key in \"\""},
      {"meta+k", "Expected one key in \"meta+k\""},
      {"ctrl+shift", "Unknown key in \"ctrl+shift\""},
      {"Ctrl+F25", "Unknown key in \"Ctrl+F25\""},
      {"win", "Unknown key in \"win\""},
      {"ctrl+ k", "Unknown key in \"ctrl+ k\""},
      {"f0", "Unknown key in \"f0\""},
      {"f01", "Unknown key in \"f01\""},
      {"f25", "Unknown key in \"f25\""},
      {"mod+k", "Expected one key in \"mod+k\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      KeyStroke::parse(c.text);
      ADD_FAILURE() << "parsed";
    } catch (const KeymapFormatError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST(KeyStroke, StrokeOfLogicalKey) {
  struct Case {
    LogicalKey key;
    bool control, alt, meta, shift;
    std::optional<std::string> expected;
  } cases[] = {
      {LogicalKey::character(U'{'), false, false, false, true, "shift+bracketleft"},
      {LogicalKey::character(U'{'), false, false, false, false, std::nullopt},
      {LogicalKey::character(U'?'), true, false, false, true, "ctrl+shift+slash"},
      {LogicalKey::character(U'K'), true, false, false, false, "ctrl+k"},
      {LogicalKey::character(U'7'), false, true, false, false, "alt+7"},
      {LogicalKey::enter(), false, false, true, false, "cmd+enter"},
      {LogicalKey::pageDown(), true, false, false, false, "ctrl+pagedown"},
      {LogicalKey::space(), false, false, false, false, "space"},
      {LogicalKey::shiftLeft(), false, false, false, true, std::nullopt},
      {LogicalKey::controlRight(), true, false, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    auto s = keyStrokeFor(c.key, c.control, c.alt, c.meta, c.shift);
    EXPECT_EQ(s ? std::optional(s->toString()) : std::nullopt, c.expected) << c.key.id;
  }
}

TEST(KeyStroke, EventStrokeTakesTheKeyboardStateNow) {
  ui::HardwareKeyboard kb;
  kb.handleKeyEvent({ui::KeyEventKind::down, LogicalKey::controlLeft()});
  ui::KeyEvent k{ui::KeyEventKind::down, LogicalKey::character(U'k')};
  EXPECT_EQ(keyStrokeForEvent(k, kb)->toString(), "ctrl+k");
  kb.handleKeyEvent({ui::KeyEventKind::up, LogicalKey::controlLeft()});
  EXPECT_EQ(keyStrokeForEvent(k, kb)->toString(), "k");
}

TEST(KeyStroke, DisplayTexts) {
  struct Case {
    const char* stroke;
    const char* shown;
  } cases[] = {
      {"ctrl+cmd+shift+enter", "Ctrl+Shift+Win+↵"}, {"alt+pagedown", "Alt+Page Down"},
      {"ctrl+home", "Ctrl+HOME"}, {"escape", "Esc"}, {"ctrl+backspace", "Ctrl+⌫"},
      {"f5", "F5"}, {"shift+tab", "Shift+⇥"}, {"ctrl+bracketleft", "Ctrl+["},
  };
  for (const Case& c : cases) EXPECT_EQ(describeKeyStroke(KeyStroke::parse(c.stroke)), c.shown) << c.stroke;
  KeyBinding b({KeyStroke::parse("ctrl+k"), KeyStroke::parse("ctrl+s")}, "x", KeymapContext::workspace);
  EXPECT_EQ(describeKeyBinding(b), "Ctrl+K Ctrl+S");
  EXPECT_EQ(b.text(), "ctrl+k ctrl+s");
}

TEST(KeyStroke, ActivatorTextsUseTheirOwnLabels) {
  struct Case {
    KeyActivator a;
    const char* shown;
  } cases[] = {
      {{LogicalKey::enter(), true, false, false, false}, "Ctrl+⏎"},
      {{LogicalKey::escape()}, "esc"},
      {{LogicalKey::character(U'/'), true, true}, "Ctrl+Shift+/"},
      {{LogicalKey::character(U'x'), true, true, true, true}, "Ctrl+Alt+Shift+Win+X"},
      {{LogicalKey::arrowLeft(), false, false, true}, "Alt+←"},
  };
  for (const Case& c : cases) EXPECT_EQ(describeShortcut(c.a), c.shown);
}

TEST(KeyBinding, OneToFourStrokes) {
  KeyStroke k = KeyStroke::parse("k");
  for (std::size_t n : {0u, 5u}) {
    try {
      KeyBinding(std::vector<KeyStroke>(n, k), "x", KeymapContext::workspace);
      ADD_FAILURE() << n;
    } catch (const KeymapFormatError& e) {
      EXPECT_EQ(e.message(), "Use one to four keys in a sequence");
    }
  }
  EXPECT_NO_THROW(KeyBinding(std::vector<KeyStroke>(4, k), std::nullopt, KeymapContext::picker));
}

TEST(KeymapContextName, RoundTripsAndIsCaseSensitive) {
  for (KeymapContext c : kKeymapContexts) EXPECT_EQ(keymapContextNamed(keymapContextName(c)), c);
  EXPECT_EQ(keymapContextName(KeymapContext::swarmChat), "swarmChat");
  EXPECT_EQ(keymapContextNamed("Terminal"), std::nullopt);
}

}  // namespace
}  // namespace corvane
