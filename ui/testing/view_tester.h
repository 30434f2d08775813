// The headless tester: mounts a view at a size on a fake clock, pumps frames,
// drives futures, finds views and reads what was laid out, painted, said for
// accessibility and sent on channels.
//
//   ViewTester t({400, 300});
//   t.mount(make<Align>({.alignment = Alignment::topLeft(), .child = text("Hello", {.fontSize = 10})}));
//   EXPECT_EQ(t.rectOf(t.one(t.byText("Hello"))), Rect::fromLTWH(0, 0, 30, 12));
//   t.pump(100ms); t.pumpAndSettle();
//   int v = t.drive(someFuture);
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/foundation/fake_loop.h"
#include "ui/testing/fake_clipboard.h"
#include "ui/testing/fake_messenger.h"
#include "ui/testing/printers.h"
#include "ui/text/test_text_shaper.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/drop_target.h"
#include "ui/widgets/editable_text.h"
#include "ui/widgets/focus_scope.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/menu_anchor.h"
#include "ui/widgets/in_process_input_method.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/text.h"
#include "ui/widgets/view_binding.h"

namespace corvane::ui {

// A row of an open menu as the tester sees it.
struct MenuRowInfo {
  std::string label;  // the row's texts, joined by spaces
  bool enabled = false;
  bool focused = false;
  Rect rect{};
  Element* element = nullptr;
};

struct OpenMenuInfo {
  Rect rect{};  // the panel
  std::vector<MenuRowInfo> rows;
};

struct SnackBarInfo {
  Key key{};
  std::string text;         // the content's texts, joined by spaces
  std::string actionLabel;  // empty without an action
};

class ViewTester {
 public:
  // `binding` null: a plain ViewBinding. It must be made after the
  // tester's loop exists, so it is given as a factory.
  explicit ViewTester(Size size = {800, 600},
                      std::function<std::unique_ptr<ViewBinding>()> makeBinding = nullptr);
  ViewTester(const ViewTester&) = delete;
  ViewTester& operator=(const ViewTester&) = delete;
  ~ViewTester();

  FakeLoop& loop() { return *loop_; }
  ViewBinding& binding() { return *binding_; }
  PlatformDispatcher& platform() { return binding_->platform(); }
  FakeMessenger& messenger() { return *messenger_; }

  // Runs `root` as the application and pumps the first frame.
  void mount(ViewPtr root);
  void setSurfaceSize(Size size);
  // Moves the fake clock by `d` (firing timers), then draws a frame.
  void pump(Duration d = Duration::zero());
  // Pumps `step` by `step` while frames keep being requested; throws
  // std::runtime_error when still busy after `limit`. Returns the frames pumped.
  int pumpAndSettle(Duration step = 100ms, Duration limit = minutes(10));
  // Runs the loop and frames until `f` completes (at most `limit` of fake
  // time); its value or its failure.
  template <class T>
  T drive(Future<T> f, Duration limit = minutes(1)) {
    settleUntil([&] { return f.isComplete(); }, limit);
    if constexpr (std::is_void_v<T>) {
      f.value();
    } else {
      return f.value();
    }
  }

  // Finders: elements in tree order.
  std::vector<Element*> byKey(const Key& key) const;
  std::vector<Element*> byText(const std::string& text, bool substring = false) const;
  std::vector<Element*> byTooltip(const std::string& tooltip) const;
  template <class V>
  std::vector<Element*> byType() const {
    return where([](const Element& e) {
      const auto& view = e.view();
      return typeid(view) == typeid(V);
    });
  }
  std::vector<Element*> where(const std::function<bool(const Element&)>& test) const;
  // The only element found; throws std::runtime_error unless exactly one.
  Element& one(const std::vector<Element*>& found) const;
  template <class S>
  S& stateOf(Element& e) const {
    S* s = dynamic_cast<S*>(e.stateOrNull());
    if (!s) throw std::runtime_error("element has no state of that type");
    return *s;
  }

  // Reading what the frame produced.
  Rect rectOf(const Element& e) const;
  std::vector<std::string> texts() const;
  std::vector<PaintOp> paintOps() const { return binding_->renderView().scene().flattened(); }
  std::vector<PaintOp> drawOps() const { return binding_->renderView().scene().drawOps(); }
  const std::vector<LayoutDiagnostic>& diagnostics() { return binding_->pipelineOwner().diagnostics(); }
  // What the build owner's failure handler was told, in order (the handler
  // the binding set is still called).
  const std::vector<BuildFailure>& buildFailures() const { return buildFailures_; }

  // Pointer input (a mouse unless `device` says otherwise; each press is a
  // new pointer). Gestures pump frames as they go.
  void sendPointer(PointerEvent e);
  void tapAt(Offset p, int buttons = kPrimaryButton);
  void tap(const Element& e) { tapAt(rectOf(e).center()); }
  void secondaryTap(const Element& e) { tapAt(rectOf(e).center(), kSecondaryButton); }
  void doubleTapAt(Offset p);
  void longPressAt(Offset p);
  void hover(Offset p);
  // Presses at `from`, moves by `by` in `steps` 16 ms moves, releases.
  void drag(Offset from, Offset by, int steps = 5);
  void wheel(Offset at, Offset delta);
  MouseCursor cursorAt(Offset p) { return binding_->gestures().cursorAt(p); }

  // Files from the desktop: drags `paths` over `target`'s centre and drops
  // them there (a path that names a folder on this machine is a folder).
  // True when a drop target took them.
  bool dropFiles(const Element& target, const std::vector<std::string>& paths);
  // A drag that enters or moves to `at`, and one that leaves the window.
  void dragFilesOver(Offset at, const std::vector<std::string>& paths);
  void endFileDrag();
  MouseCursor cursor() const { return binding_->gestures().currentCursor(); }

  // Keyboard: events go through the focus manager; the time stamp is given.
  bool sendKeyEvent(const KeyEvent& e);
  bool keyDown(LogicalKey k, std::chrono::microseconds at, std::optional<std::string> character = {});
  bool keyUp(LogicalKey k, std::chrono::microseconds at);
  // Down then up at the same time stamp; true when the down was handled.
  bool pressKey(LogicalKey k, std::chrono::microseconds at = {});
  FocusNode* focused() const { return binding_->focusManager().primaryFocus(); }

  // Text input, through the binding's input method and clipboard.
  InProcessInputMethod& inputMethod() const;
  FakeClipboard& clipboard() { return *clipboard_; }
  // The editable text at or below `e`; throws std::runtime_error when none.
  EditableTextState& editableTextOf(const Element& e) const;
  const TextEditingValue& editingValueOf(const Element& e) const { return editableTextOf(e).controller().value(); }
  // Focuses the editable text at or below `e` and replaces its whole text
  // as the user would (formatters apply, onChanged is told).
  void enterText(const Element& e, const std::string& text);
  // Types `text` into the focused view, one key per grapheme cluster.
  void typeText(const std::string& text);
  // The input method's preedit (caret `cursor` units into it), and its commit.
  void setComposingText(const std::string& preedit, int cursor);
  void commitComposingText(const std::string& text);
  // Where the caret was last reported to the input method (window coordinates).
  Rect caretRect() const { return inputMethod().caretRect(); }

  // Platform changes, as the embedder would report them; each pumps a frame.
  void setLifecycle(AppLifecycleState s);
  void setBrightness(Brightness b);
  void setTextScale(double scale);
  // Messages of the tooltips shown now.
  std::vector<std::string> visibleTooltips() const;
  // The routes of the only navigator, bottom first (empty without one).
  std::vector<Route*> openRoutes() const;
  // Open menus in the order they opened, with their rows top to bottom.
  std::vector<OpenMenuInfo> openMenus() const;
  // Taps the first corner of the surface (2 px in) that no open menu
  // covers and returns where; throws std::runtime_error when none is free.
  Offset tapOutsideMenus();
  // The snack bars shown now (at most one per messenger).
  std::vector<SnackBarInfo> visibleSnackBars() const;
  // The texts of the Text and RichText views at or below `e`, in tree order.
  std::vector<std::string> textsUnder(const Element& e) const;

  // Accessibility: switches semantics on (and pumps) on first use.
  SemanticsOwner& semantics();
  std::vector<const SemanticsNode*> bySemanticsLabel(const std::string& label);
  const std::vector<SemanticsUpdate>& semanticsUpdates() const { return semanticsUpdates_; }
  const std::vector<std::string>& announcements() const { return announcements_; }

 private:
  void settleUntil(const std::function<bool()>& done, Duration limit);
  std::unique_ptr<FakeLoop> loop_;
  std::shared_ptr<TextShaper> previousShaper_;
  std::unique_ptr<ViewBinding> binding_;
  std::unique_ptr<FakeMessenger> messenger_;
  FakeClipboard* clipboard_ = nullptr;
  std::vector<SemanticsUpdate> semanticsUpdates_;
  std::vector<std::string> announcements_;
  std::vector<BuildFailure> buildFailures_;
  int nextPointer_ = 1;
  Offset mouse_{};
};

}  // namespace corvane::ui
