#include "app/shortcuts/keymap_scope.h"

#include "ui/widgets/focus_manager.h"

namespace corvane {

bool KeymapTheme::updateShouldNotify(const InheritedView& old) const {
  const auto& o = static_cast<const KeymapTheme&>(old);
  return o.keymap_ != keymap_ || o.revision_ != revision_;
}

AppKeymap* KeymapTheme::of(ui::BuildContext& context, bool listen) {
  const KeymapTheme* t = listen ? context.dependOn<KeymapTheme>() : context.read<KeymapTheme>();
  return t ? t->keymap() : nullptr;
}

namespace {

class KeymapProviderState final : public ui::ViewState<KeymapProvider> {
 public:
  void initState() override { subscribe(); }
  void didUpdate(const KeymapProvider& old) override {
    if (old.args().keymap != view().args().keymap) subscribe();
  }
  ui::ViewPtr build(ui::BuildContext&) override {
    AppKeymap* k = view().args().keymap;
    return ui::make<KeymapTheme>({.keymap = k, .revision = k ? k->revision() : 0, .child = view().args().child});
  }

 private:
  void subscribe() {
    subscription_.cancel();
    if (AppKeymap* k = view().args().keymap) subscription_ = lifetime().listen(*k, [this] { setState(); });
  }
  ListenerSubscription subscription_;
};

}  // namespace

std::unique_ptr<ui::State> KeymapProvider::createState() const { return std::make_unique<KeymapProviderState>(); }

const KeymapComposer* KeymapComposer::forFocus(const ui::FocusNode* node) {
  if (!node || !node->context() || !node->context()->mounted()) return nullptr;
  const KeymapComposer* c = node->context()->read<KeymapComposer>();
  return c && c->args().focus == node ? c : nullptr;
}

}  // namespace corvane
