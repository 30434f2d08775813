#include "ui/testing/view_tester.h"

#include <algorithm>
#include <filesystem>

namespace corvane::ui {

ViewTester::ViewTester(Size size, std::function<std::unique_ptr<ViewBinding>()> makeBinding)
    : loop_(std::make_unique<FakeLoop>()), previousShaper_(setTextShaper(std::make_shared<TestTextShaper>())) {
  binding_ = makeBinding ? makeBinding() : std::make_unique<ViewBinding>();
  binding_->requestVsync = [] {};  // frames come from pump()
  binding_->platform().setMetrics({size, 1});
  binding_->initInstances();
  binding_->renderView().setConfiguration(size);
  binding_->renderView().onSemanticsUpdate = [this](SemanticsUpdate u) { semanticsUpdates_.push_back(std::move(u)); };
  binding_->platform().onAnnounce = [this](const std::string& m) { announcements_.push_back(m); };
  binding_->buildOwner().onBuildFailure = [this, set = binding_->buildOwner().onBuildFailure](const BuildFailure& f) {
    buildFailures_.push_back(f);
    if (set) set(f);
  };
  messenger_ = std::make_unique<FakeMessenger>(binding_->messenger());
  auto clipboard = std::make_unique<FakeClipboard>();
  clipboard_ = clipboard.get();
  binding_->setClipboard(std::move(clipboard));
}

ViewTester::~ViewTester() {
  messenger_.reset();
  binding_.reset();
  loop_->runUntilIdle();
  setTextShaper(previousShaper_);
}

void ViewTester::mount(ViewPtr root) {
  binding_->runApp(std::move(root));
  pump();
}

void ViewTester::setSurfaceSize(Size size) { binding_->platform().setMetrics({size, 1}); }

void ViewTester::pump(Duration d) {
  if (d > Duration::zero()) {
    loop_->advance(d);
  } else {
    loop_->runUntilIdle();
  }
  binding_->handleFrame();
  loop_->runUntilIdle();
}

int ViewTester::pumpAndSettle(Duration step, Duration limit) {
  int frames = 0;
  Duration spent{};
  do {
    pump(step);
    ++frames;
    spent += step;
    if (spent > limit) throw std::runtime_error("pumpAndSettle: frames still requested after the limit");
  } while (binding_->hasScheduledFrame());
  return frames;
}

void ViewTester::settleUntil(const std::function<bool()>& done, Duration limit) {
  loop_->runUntilIdle();
  Duration spent{};
  while (!done()) {
    if (spent > limit) throw std::runtime_error("drive: the future did not complete in time");
    pump(16ms);
    spent += 16ms;
  }
}

std::vector<Element*> ViewTester::where(const std::function<bool(const Element&)>& test) const {
  std::vector<Element*> out;
  std::function<void(Element&)> walk = [&](Element& e) {
    if (test(e)) out.push_back(&e);
    e.visitChildren(walk);
  };
  if (Element* r = binding_->rootElement()) walk(*r);
  return out;
}

std::vector<Element*> ViewTester::byKey(const Key& key) const {
  return where([&](const Element& e) { return e.view().key() == key; });
}

std::vector<Element*> ViewTester::byText(const std::string& s, bool substring) const {
  auto matches = [&](const std::string& t) { return substring ? t.find(s) != std::string::npos : t == s; };
  return where([&](const Element& e) {
    if (auto* t = dynamic_cast<const Text*>(&e.view())) {
      return matches(t->args().span ? t->args().span->toPlainText() : t->args().data);
    }
    if (auto* r = dynamic_cast<const RichText*>(&e.view())) {
      bool fromText = e.parent() && dynamic_cast<const Text*>(&e.parent()->view());
      return !fromText && matches(r->args().text.toPlainText());
    }
    return false;
  });
}

std::vector<Element*> ViewTester::byTooltip(const std::string& tooltip) const {
  return where([&](const Element& e) {
    auto* s = dynamic_cast<const Semantics*>(&e.view());
    return s && s->properties().tooltip == tooltip;
  });
}

Element& ViewTester::one(const std::vector<Element*>& found) const {
  if (found.size() != 1) throw std::runtime_error("expected one element, found " + std::to_string(found.size()));
  return *found.front();
}

Rect ViewTester::rectOf(const Element& e) const {
  RenderBox* b = e.findRenderObject();
  if (!b) throw std::runtime_error("element has no render box");
  return b->globalRect();
}

std::vector<std::string> ViewTester::texts() const {
  std::vector<std::string> out;
  std::function<void(RenderBox&)> walk = [&](RenderBox& b) {
    if (auto* p = dynamic_cast<RenderParagraph*>(&b)) out.push_back(p->text().toPlainText());
    for (RenderBox* c : b.children()) walk(*c);
  };
  walk(binding_->renderView());
  return out;
}

SemanticsOwner& ViewTester::semantics() {
  if (!binding_->pipelineOwner().semanticsOwner()) {
    platform().setSemanticsEnabled(true);
    pump();
  }
  return *binding_->pipelineOwner().semanticsOwner();
}

std::vector<const SemanticsNode*> ViewTester::bySemanticsLabel(const std::string& label) {
  std::vector<const SemanticsNode*> out;
  for (const SemanticsNode* n : semantics().walk()) {
    if (n->data().label == label) out.push_back(n);
  }
  return out;
}

}  // namespace corvane::ui

namespace corvane::ui {

void ViewTester::sendPointer(PointerEvent e) {
  e.timeStamp = loop_->now().time_since_epoch();
  if (e.device == PointerDeviceKind::mouse) {
    e.delta = e.position - mouse_;
    mouse_ = e.position;
  }
  binding_->gestures().handlePointerEvent(e);
  loop_->runUntilIdle();
}

void ViewTester::tapAt(Offset p, int buttons) {
  int id = nextPointer_++;
  sendPointer({.kind = PointerEventKind::down, .pointer = id, .buttons = buttons, .position = p});
  sendPointer({.kind = PointerEventKind::up, .pointer = id, .buttons = buttons, .position = p});
  pump();
}

void ViewTester::doubleTapAt(Offset p) {
  tapAt(p);
  pump(50ms);
  tapAt(p);
}

void ViewTester::longPressAt(Offset p) {
  int id = nextPointer_++;
  sendPointer({.kind = PointerEventKind::down, .pointer = id, .buttons = kPrimaryButton, .position = p});
  pump(kLongPressTimeout + 100ms);
  sendPointer({.kind = PointerEventKind::up, .pointer = id, .buttons = kPrimaryButton, .position = p});
  pump();
}

void ViewTester::hover(Offset p) {
  sendPointer({.kind = PointerEventKind::hover, .pointer = 0, .position = p});
  pump();
}

void ViewTester::drag(Offset from, Offset by, int steps) {
  int id = nextPointer_++;
  sendPointer({.kind = PointerEventKind::down, .pointer = id, .buttons = kPrimaryButton, .position = from});
  for (int i = 1; i <= steps; ++i) {
    pump(16ms);
    Offset at = from + by * (double(i) / steps);
    sendPointer({.kind = PointerEventKind::move, .pointer = id, .buttons = kPrimaryButton, .position = at});
  }
  sendPointer({.kind = PointerEventKind::up, .pointer = id, .buttons = kPrimaryButton, .position = from + by});
  pump();
}

void ViewTester::wheel(Offset at, Offset delta) {
  sendPointer({.kind = PointerEventKind::scroll, .pointer = 0, .position = at, .scrollDelta = delta});
  pump();
}

}  // namespace corvane::ui

namespace corvane::ui {

bool ViewTester::sendKeyEvent(const KeyEvent& e) {
  bool handled = binding_->focusManager().handleKeyEvent(e);
  pump();
  return handled;
}

bool ViewTester::keyDown(LogicalKey k, std::chrono::microseconds at, std::optional<std::string> character) {
  return sendKeyEvent({KeyEventKind::down, k, {}, std::move(character), at});
}

bool ViewTester::keyUp(LogicalKey k, std::chrono::microseconds at) { return sendKeyEvent({KeyEventKind::up, k, {}, {}, at}); }

bool ViewTester::pressKey(LogicalKey k, std::chrono::microseconds at) {
  bool handled = keyDown(k, at);
  keyUp(k, at);
  return handled;
}

}  // namespace corvane::ui

namespace corvane::ui {

void ViewTester::setLifecycle(AppLifecycleState s) {
  binding_->handleAppLifecycleStateChanged(s);
  pump();
}

void ViewTester::setBrightness(Brightness b) {
  binding_->platform().setPlatformBrightness(b);
  pump();
}

void ViewTester::setTextScale(double scale) {
  binding_->platform().setTextScaleFactor(scale);
  pump();
}

std::vector<Route*> ViewTester::openRoutes() const {
  std::vector<Route*> out;
  auto navs = byType<Navigator>();
  if (navs.size() != 1) return out;
  if (auto* n = dynamic_cast<NavigatorState*>(navs.front()->stateOrNull()))
    for (const auto& r : n->routes()) out.push_back(r.get());
  return out;
}

}  // namespace corvane::ui

namespace corvane::ui {

std::vector<std::string> ViewTester::visibleTooltips() const {
  std::vector<std::string> out;
  for (Element* e : byType<TooltipBubble>()) out.push_back(static_cast<const TooltipBubble&>(e->view()).message());
  return out;
}

}  // namespace corvane::ui

namespace corvane::ui {
namespace {

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : " ") + p;
  return out;
}

std::vector<DropItem> dropItems(const std::vector<std::string>& paths) {
  std::vector<DropItem> out;
  for (const std::string& p : paths) {
    std::error_code ec;
    out.push_back({p, std::filesystem::is_directory(p, ec)});
  }
  return out;
}

}  // namespace

std::vector<std::string> ViewTester::textsUnder(const Element& root) const {
  std::vector<std::string> out;
  std::function<void(const Element&)> walk = [&](const Element& e) {
    if (auto* t = dynamic_cast<const Text*>(&e.view())) {
      out.push_back(t->args().span ? t->args().span->toPlainText() : t->args().data);
      return;  // its RichText says the same
    }
    if (auto* r = dynamic_cast<const RichText*>(&e.view())) out.push_back(r->args().text.toPlainText());
    e.visitChildren(walk);
  };
  walk(root);
  return out;
}

std::vector<OpenMenuInfo> ViewTester::openMenus() const {
  std::vector<OpenMenuInfo> out;
  for (Element* panel : byType<MenuPanel>()) {
    OpenMenuInfo m{rectOf(*panel), {}};
    std::function<void(Element&)> walk = [&](Element& e) {
      if (auto* row = dynamic_cast<const MenuItemButton*>(&e.view())) {
        FocusNode* n = MenuItemButton::focusNodeOf(e);
        m.rows.push_back({joined(textsUnder(e)), row->enabled(), n && n->hasPrimaryFocus(), rectOf(e), &e});
        return;
      }
      e.visitChildren(walk);
    };
    walk(*panel);
    out.push_back(std::move(m));
  }
  return out;
}

Offset ViewTester::tapOutsideMenus() {
  Size s = binding_->renderView().configuredSize();
  std::vector<Rect> menus;
  for (const auto& m : openMenus()) menus.push_back(m.rect);
  for (Offset p : {Offset{2, 2}, Offset{s.width - 2, 2}, Offset{2, s.height - 2}, Offset{s.width - 2, s.height - 2}}) {
    if (std::none_of(menus.begin(), menus.end(), [&](const Rect& r) { return r.contains(p); })) {
      tapAt(p);
      return p;
    }
  }
  throw std::runtime_error("tapOutsideMenus: open menus cover every corner");
}

std::vector<SnackBarInfo> ViewTester::visibleSnackBars() const {
  std::vector<SnackBarInfo> out;
  for (Element* e : byType<SnackBarView>()) {
    const SnackBar& bar = static_cast<const SnackBarView&>(e->view()).bar();
    SnackBarInfo info{bar.key, {}, bar.action ? bar.action->label : std::string()};
    // The content's texts only, not the action's label.
    std::vector<std::string> texts = textsUnder(*e);
    if (bar.action && !texts.empty() && texts.back() == bar.action->label) texts.pop_back();
    info.text = joined(texts);
    out.push_back(std::move(info));
  }
  return out;
}

InProcessInputMethod& ViewTester::inputMethod() const {
  auto* m = dynamic_cast<InProcessInputMethod*>(&binding_->inputMethod());
  if (!m) throw std::runtime_error("the binding has another input method");
  return *m;
}

EditableTextState& ViewTester::editableTextOf(const Element& e) const {
  EditableTextState* found = nullptr;
  std::function<void(Element&)> walk = [&](Element& x) {
    if (!found) found = dynamic_cast<EditableTextState*>(x.stateOrNull());
    if (!found) x.visitChildren(walk);
  };
  walk(const_cast<Element&>(e));
  if (!found) throw std::runtime_error("no editable text there");
  return *found;
}

void ViewTester::enterText(const Element& e, const std::string& text) {
  EditableTextState& field = editableTextOf(e);
  field.focusNode().requestFocus();
  pump();
  field.selectAll();
  inputMethod().commit(text);
  pump();
}

void ViewTester::typeText(const std::string& text) {
  auto at = std::chrono::duration_cast<std::chrono::microseconds>(loop_->now().time_since_epoch());
  std::u16string units = toUtf16(text);
  for (int from = 0; from < int(units.size());) {
    int to = nextGraphemeBoundary(text, from);
    std::string cluster = toUtf8(std::u16string_view(units).substr(size_t(from), size_t(to - from)));
    char32_t first = units[size_t(from)];
    if (first >= 0xD800 && first < 0xDC00 && to > from + 1) first = 0x10000 + ((first - 0xD800) << 10) + (units[size_t(from) + 1] - 0xDC00);
    LogicalKey key = cluster == "\n" ? LogicalKey::enter() : LogicalKey::character(first);
    keyDown(key, at, cluster == "\n" ? std::nullopt : std::optional<std::string>(cluster));
    keyUp(key, at);
    from = to;
  }
}

void ViewTester::setComposingText(const std::string& preedit, int cursor) {
  inputMethod().compose(preedit, cursor);
  pump();
}

void ViewTester::commitComposingText(const std::string& text) {
  inputMethod().commit(text);
  pump();
}

void ViewTester::dragFilesOver(Offset at, const std::vector<std::string>& paths) {
  binding_->fileDrops().handle({FileDragKind::over, at, dropItems(paths)});
  pump();
}

void ViewTester::endFileDrag() {
  binding_->fileDrops().handle({FileDragKind::leave, {}, {}});
  pump();
}

bool ViewTester::dropFiles(const Element& target, const std::vector<std::string>& paths) {
  Offset at = rectOf(target).center();
  dragFilesOver(at, paths);
  bool taken = binding_->fileDrops().handle({FileDragKind::drop, at, dropItems(paths)});
  pump();
  return taken;
}

}  // namespace corvane::ui
