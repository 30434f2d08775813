// Key events as the platform reports them and the keyboard state they
// build: which keys are held and which modifiers are down.
//
//   HardwareKeyboard kb; kb.handleKeyEvent({KeyEventKind::down, LogicalKey::shiftLeft()});
//   kb.isShiftPressed();  // true
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace corvane::ui {

// A key by its meaning in the current layout. Printable keys carry their
// lower-case code point; the others have ids above the Unicode range.
struct LogicalKey {
  uint32_t id = 0;
  static constexpr LogicalKey character(char32_t c) { return {uint32_t(c >= U'A' && c <= U'Z' ? c + 32 : c)}; }
  static constexpr LogicalKey enter() { return {0x110001}; }
  static constexpr LogicalKey escape() { return {0x110002}; }
  static constexpr LogicalKey tab() { return {0x110003}; }
  static constexpr LogicalKey backspace() { return {0x110004}; }
  static constexpr LogicalKey deleteKey() { return {0x110005}; }
  static constexpr LogicalKey arrowLeft() { return {0x110006}; }
  static constexpr LogicalKey arrowRight() { return {0x110007}; }
  static constexpr LogicalKey arrowUp() { return {0x110008}; }
  static constexpr LogicalKey arrowDown() { return {0x110009}; }
  static constexpr LogicalKey home() { return {0x11000A}; }
  static constexpr LogicalKey end() { return {0x11000B}; }
  static constexpr LogicalKey pageUp() { return {0x11000C}; }
  static constexpr LogicalKey pageDown() { return {0x11000D}; }
  static constexpr LogicalKey shiftLeft() { return {0x110100}; }
  static constexpr LogicalKey shiftRight() { return {0x110101}; }
  static constexpr LogicalKey controlLeft() { return {0x110102}; }
  static constexpr LogicalKey controlRight() { return {0x110103}; }
  static constexpr LogicalKey altLeft() { return {0x110104}; }
  static constexpr LogicalKey altRight() { return {0x110105}; }
  static constexpr LogicalKey metaLeft() { return {0x110106}; }
  static constexpr LogicalKey metaRight() { return {0x110107}; }
  static constexpr LogicalKey space() { return character(U' '); }
  auto operator<=>(const LogicalKey&) const = default;
};

// A key by its place on the keyboard (USB HID usage).
struct PhysicalKey {
  uint32_t usage = 0;
  auto operator<=>(const PhysicalKey&) const = default;
};

enum class KeyEventKind { down, repeat, up };

struct KeyEvent {
  KeyEventKind kind = KeyEventKind::down;
  LogicalKey logical{};
  PhysicalKey physical{};
  std::optional<std::string> character{};  // UTF-8 text the key types, if any
  std::chrono::microseconds timeStamp{};
};

class HardwareKeyboard {
 public:
  // A down or repeat holds the key; an up releases it.
  void handleKeyEvent(const KeyEvent& e);
  const std::set<LogicalKey>& pressedKeys() const { return pressed_; }
  bool isPressed(LogicalKey k) const { return pressed_.count(k) != 0; }
  bool isShiftPressed() const { return isPressed(LogicalKey::shiftLeft()) || isPressed(LogicalKey::shiftRight()); }
  bool isControlPressed() const { return isPressed(LogicalKey::controlLeft()) || isPressed(LogicalKey::controlRight()); }
  bool isAltPressed() const { return isPressed(LogicalKey::altLeft()) || isPressed(LogicalKey::altRight()); }
  bool isMetaPressed() const { return isPressed(LogicalKey::metaLeft()) || isPressed(LogicalKey::metaRight()); }
  // The window lost the keyboard: nothing is held any more.
  void clearState() { pressed_.clear(); }

 private:
  std::set<LogicalKey> pressed_;
};

}  // namespace corvane::ui
