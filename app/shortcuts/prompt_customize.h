// The "Status" page of the appearance pane: which status line style the
// footer uses for the focused pane's context, which of machine, project and
// branch it shows, and whether in colour. Every choice is saved at once.
//
//   make<PromptCustomize>({.store = &appearancePrefsStore()});
#pragma once

#include "app/shared/appearance_prefs_store.h"
#include "app/shared/status_line_style.h"
#include "ui/widgets/framework.h"

namespace corvane {

// The sample context of the previews ("M2", "app", "main"), each field left
// out when the preferences switch it off.
StatusLineParts promptSampleParts(const PromptPrefs& prefs, StatusLineStyle style);

class PromptCustomize final : public ui::StatelessView {
 public:
  struct Args {
    AppearancePrefsStore* store = nullptr;
    ui::Key key{};
  };
  static constexpr const char* kIntro =
      "Choose how the focused pane\xE2\x80\x99s context appears in the footer. Changes save as you choose.";
  explicit PromptCustomize(Args a) : StatelessView(a.key), a_(a) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

}  // namespace corvane
