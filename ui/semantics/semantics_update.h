// What the engine receives about accessibility: node updates and custom
// actions, gathered by a SemanticsUpdateBuilder. The builder is a seam: the
// binding asks for one per update and may wrap the engine's own.
//
//   auto b = binding.createSemanticsUpdateBuilder();
//   b->updateNode(update); b->updateCustomAction(7, "Reply", std::nullopt, -1);
//   view.updateSemantics(b->build());
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/painting/geometry.h"

namespace corvane::ui {

// Accessibility flags and actions as bits.
enum class SemanticsFlag : uint64_t {
  hasCheckedState = 1 << 0, isChecked = 1 << 1, isSelected = 1 << 2, isButton = 1 << 3, isTextField = 1 << 4,
  isFocused = 1 << 5, hasEnabledState = 1 << 6, isEnabled = 1 << 7, isInMutuallyExclusiveGroup = 1 << 8,
  isHeader = 1 << 9, isObscured = 1 << 10, scopesRoute = 1 << 11, namesRoute = 1 << 12, isHidden = 1 << 13,
  isImage = 1 << 14, isLiveRegion = 1 << 15, hasToggledState = 1 << 16, isToggled = 1 << 17,
  isMultiline = 1 << 19, isReadOnly = 1 << 20, isFocusable = 1 << 21, isLink = 1 << 22, isSlider = 1 << 23,
  hasExpandedState = 1 << 26, isExpanded = 1 << 27,
};
enum class SemanticsAction : uint64_t {
  tap = 1 << 0, longPress = 1 << 1, scrollLeft = 1 << 2, scrollRight = 1 << 3, scrollUp = 1 << 4,
  scrollDown = 1 << 5, increase = 1 << 6, decrease = 1 << 7, showOnScreen = 1 << 8, copy = 1 << 12,
  cut = 1 << 13, paste = 1 << 14, didGainAccessibilityFocus = 1 << 15, didLoseAccessibilityFocus = 1 << 16,
  customAction = 1 << 17, dismiss = 1 << 18, setText = 1 << 21, focus = 1 << 22,
};
constexpr uint64_t bit(SemanticsFlag f) { return uint64_t(f); }
constexpr uint64_t bit(SemanticsAction a) { return uint64_t(a); }

// A span of a label with a meaning for screen readers (spell out, locale).
struct StringAttribute {
  size_t start = 0, end = 0;
  std::string kind;
  std::string value;
  bool operator==(const StringAttribute&) const = default;
};
using AttributedList = std::vector<StringAttribute>;

using Matrix4 = std::array<double, 16>;
inline constexpr Matrix4 kIdentityMatrix4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Every parameter of one node update, as the engine takes it.
struct SemanticsNodeUpdate {
  int32_t id = 0;
  uint64_t flags = 0;
  uint64_t actions = 0;
  int32_t maxValueLength = -1;
  int32_t currentValueLength = -1;
  int32_t textSelectionBase = -1;
  int32_t textSelectionExtent = -1;
  int32_t platformViewId = -1;
  int32_t scrollChildren = 0;
  int32_t scrollIndex = 0;
  double scrollPosition = 0, scrollExtentMax = 0, scrollExtentMin = 0;
  double elevation = 0, thickness = 0;
  Rect rect;
  std::string identifier;
  std::string label;
  AttributedList labelAttributes;
  std::string value;
  AttributedList valueAttributes;
  std::string increasedValue;
  AttributedList increasedValueAttributes;
  std::string decreasedValue;
  AttributedList decreasedValueAttributes;
  std::string hint;
  AttributedList hintAttributes;
  std::string tooltip;
  int textDirection = 0;  // 0 none, 1 rtl, 2 ltr
  Matrix4 transform = kIdentityMatrix4;
  Matrix4 hitTestTransform = kIdentityMatrix4;
  std::vector<int32_t> childrenInTraversalOrder;
  std::vector<int32_t> childrenInHitTestOrder;
  std::vector<int32_t> additionalActions;  // custom action ids
  int32_t headingLevel = 0;
  std::string linkUrl;
  std::optional<std::vector<std::string>> controlsNodes;
  bool operator==(const SemanticsNodeUpdate&) const = default;
};

struct CustomActionUpdate {
  int32_t id = 0;
  std::string label;
  std::string hint;
  int32_t overrideId = -1;
  bool operator==(const CustomActionUpdate&) const = default;
};

// A finished update, in the order the builder was given the parts.
struct SemanticsUpdate {
  std::vector<SemanticsNodeUpdate> nodes;
  std::vector<CustomActionUpdate> customActions;
};

class SemanticsUpdateBuilder {
 public:
  virtual ~SemanticsUpdateBuilder() = default;
  virtual void updateNode(const SemanticsNodeUpdate& node) = 0;
  virtual void updateCustomAction(int32_t id, const std::optional<std::string>& label,
                                  const std::optional<std::string>& hint, int32_t overrideId) = 0;
  virtual SemanticsUpdate build() = 0;
};

// The engine's builder: keeps the parts in order.
class EngineSemanticsUpdateBuilder final : public SemanticsUpdateBuilder {
 public:
  void updateNode(const SemanticsNodeUpdate& node) override { update_.nodes.push_back(node); }
  void updateCustomAction(int32_t id, const std::optional<std::string>& label, const std::optional<std::string>& hint,
                          int32_t overrideId) override {
    update_.customActions.push_back({id, label.value_or(""), hint.value_or(""), overrideId});
  }
  SemanticsUpdate build() override { return std::move(update_); }

 private:
  SemanticsUpdate update_;
};

}  // namespace corvane::ui
