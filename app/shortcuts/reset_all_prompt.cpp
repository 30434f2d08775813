#include "app/shortcuts/reset_all_prompt.h"

#include "app/shared/app_button.h"
#include "app/shared/app_dialog.h"
#include "app/shared/semantics_props.h"
#include "app/shortcuts/desktop_chrome.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/view_binding.h"

namespace corvane {
using namespace ui;

namespace {

class ResetAllPrompt final : public StatefulView {
 public:
  struct Args {};
  explicit ResetAllPrompt(Args) {}
  std::unique_ptr<State> createState() const override;
};

class ResetAllPromptState final : public ViewState<ResetAllPrompt> {
 public:
  void initState() override {
    // The keyboard acts on Cancel first.
    ViewBinding::instance().addPostFrameCallback(lifetime().guard([this] {
      Route* r = mounted() ? Route::of(context()) : nullptr;
      if (r && r->isCurrent()) cancel_.requestFocus();
    }));
  }
  ViewPtr build(BuildContext& context) override {
    AppTheme::watch(context);
    auto close = [&context](bool answer) {
      BuildContext* c = &context;
      return [c, answer] { Navigator::of(*c).pop(std::any(answer)); };
    };
    ViewPtr body = make<Column>(
        {.mainAxisSize = MainAxisSize::min,
         .crossAxisAlignment = CrossAxisAlignment::start,
         .children = {make<Semantics>({.properties = semanticsOf({.flags = bit(SemanticsFlag::isHeader)}),
                                       .child = text("Reset all shortcuts?", DesktopChrome::heading())}),
                      make<SizedBox>({.height = 16}),
                      text("Every shortcut you changed goes back to its default.", DesktopChrome::text(13))}});
    return make<DesktopPromptSurface>(
        {.body = body,
         .actions = {make<AppButton>({.label = "Cancel", .onPressed = close(false), .focusNode = &cancel_}),
                     make<AppButton>({.label = "Reset all", .kind = AppButtonKind::filled, .onPressed = close(true)})},
         .width = 460});
  }

 private:
  FocusNode cancel_{"Cancel reset all shortcuts"};
};

std::unique_ptr<State> ResetAllPrompt::createState() const { return std::make_unique<ResetAllPromptState>(); }

Future<bool> answerOf(Future<std::any> shown) {
  std::any answer = co_await std::move(shown);
  const bool* yes = std::any_cast<bool>(&answer);
  co_return yes&&* yes;
}

}  // namespace

Future<bool> confirmResetAllShortcuts(BuildContext& context) {
  Future<std::any> shown = showAppDialog(context, [](BuildContext&) { return make<ResetAllPrompt>({}); });
  return answerOf(std::move(shown));
}

}  // namespace corvane
