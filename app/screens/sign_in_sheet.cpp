#include "app/screens/sign_in_sheet.h"

#include <any>

#include "ui/widgets/basic.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/text.h"
#include "ui/widgets/view_binding.h"

namespace corvane {

using namespace ui;

namespace {

class SignInSheet final : public StatefulView {
 public:
  struct Args {
    AppNotifier* app = nullptr;
    std::function<ViewPtr()> steps{};
  };
  explicit SignInSheet(Args a) : StatefulView({}), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<State> createState() const override;

 private:
  Args a_;
};

class SignInSheetState final : public ViewState<SignInSheet> {
 public:
  void initState() override {
    changed_ = lifetime().listen(*view().args().app, [this] { onChange(); });
  }

  ViewPtr build(BuildContext&) override {
    ViewPtr steps = view().args().steps ? view().args().steps() : make<SizedBox>({});
    // Only a sign-in leaves the page.
    return make<PopScope>({.canPop = false, .child = steps});
  }

 private:
  void onChange() {
    if (closing_ || !mounted() || !view().args().app->signedIn()) return;
    closing_ = true;
    ViewBinding::instance().addPostFrameCallback(lifetime().guard([this] {
      if (mounted()) Navigator::of(context()).pop(std::any(true));
    }));
  }

  ListenerSubscription changed_;
  bool closing_ = false;
};

std::unique_ptr<State> SignInSheet::createState() const { return std::make_unique<SignInSheetState>(); }

class SuperTabClosedTextState final : public ViewState<SuperTabClosedText> {
 public:
  void initState() override {
    ViewBinding::instance().addPostFrameCallback(lifetime().guard([this] {
      if (mounted() && view().args().onShown) view().args().onShown();
    }));
  }
  ViewPtr build(BuildContext&) override { return text("Swarm closed. Its agents keep running."); }
};

}  // namespace

std::unique_ptr<State> SuperTabClosedText::createState() const { return std::make_unique<SuperTabClosedTextState>(); }

Future<bool> showSignInSheet(BuildContext& context, AppNotifier& app, std::function<ViewPtr()> steps) {
  if (app.signedIn()) co_return true;
  AppNotifier* a = &app;
  auto route = std::make_shared<PageRoute>([a, steps](BuildContext&) -> ViewPtr {
    return make<SignInSheet>({.app = a, .steps = steps});
  });
  // Named before the await: temporaries inside a co_await are not safe here.
  Future<std::any> closed = Navigator::of(context).push(route);
  std::any result = co_await closed;
  if (const bool* value = std::any_cast<bool>(&result)) co_return *value;
  co_return a->signedIn();
}

}  // namespace corvane
