#include "app/measurement/views/task_feedback.h"

#include "app/measurement/views/desktop_dialog_header.h"
#include "app/shared/app_dialog.h"
#include "app/shared/product_feedback.h"
#include "app/shortcuts/desktop_chrome.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/scroll_view.h"
#include "ui/widgets/text.h"

namespace corvane {
using namespace ui;

namespace json = boost::json;

namespace {

class TaskFeedbackDialogState final : public ViewState<TaskFeedbackDialog> {
 public:
  void initState() override {
    Future<json::object> preference = view().args().preference;
    if (!preference.isComplete()) preference.onComplete(lifetime().guard([this] { setState(); }));
  }

  ViewPtr build(BuildContext&) override {
    const auto& a = view().args();
    std::vector<ViewPtr> column;
    column.push_back(make<DesktopDialogHeader>({.title = "Rate task outcome", .onClose = a.onClose}));
    column.push_back(make<Padding>({.padding = EdgeInsets{24, 0, 24, 24}, .child = body()}));
    return make<ConstrainedBox>(
        {.constraints = {.maxWidth = TaskFeedbackDialog::kMaxWidth},
         .child = make<DesktopDialogSurface>(
             {.child = make<SingleChildScrollView>(
                  {.shrinkWrap = true,
                   .child = make<Column>({.mainAxisSize = MainAxisSize::min,
                                          .crossAxisAlignment = CrossAxisAlignment::stretch,
                                          .children = std::move(column)})})})});
  }

 private:
  ViewPtr body() {
    const auto& a = view().args();
    const Future<json::object>& preference = a.preference;
    auto line = [](const char* s) { return make<Text>({.data = s, .style = DesktopChrome::text()}); };
    if (!preference.isComplete()) return line(kTaskFeedbackChecking);
    if (preference.hasError()) return line(kTaskFeedbackCheckFailed);
    const json::value* enabled = preference.value().if_contains("enabled");
    if (!enabled || !enabled->is_bool() || !enabled->get_bool()) return line(kTaskFeedbackSharingOff);
    ProductMeasurement& m = *a.measurement;
    auto form = [&](bool outcome, const char* measure) {
      const std::string prefix = std::string("feedback_") + measure + "_";
      return make<ProductFeedback>({.send = a.send,
                                    .outcome = outcome,
                                    .onShown = m.observer(prefix + "shown"),
                                    .onAnswered = m.observer(prefix + "answered"),
                                    .onDismissed = m.observer(prefix + "dismissed"),
                                    .key = Key(outcome ? "outcome" : "reason")});
    };
    return make<Column>({.mainAxisSize = MainAxisSize::min,
                         .crossAxisAlignment = CrossAxisAlignment::start,
                         .spacing = 16,
                         .children = {form(true, "outcome"), form(false, "reason")}});
  }
};

}  // namespace

std::unique_ptr<State> TaskFeedbackDialog::createState() const { return std::make_unique<TaskFeedbackDialogState>(); }

Future<void> showTaskFeedback(BuildContext& context, std::function<Future<json::object>()> readPreference,
                              ProductMeasurement& measurement, TaskFeedbackSender send) {
  // Read once, at once: every build of the body shows this one answer.
  auto readOnce = [&readPreference]() -> Future<json::object> {
    try {
      if (!readPreference) throw std::invalid_argument("no preference reader");
      return readPreference();
    } catch (...) {
      return Future<json::object>::failedWith(std::current_exception());
    }
  };
  Future<json::object> preference = readOnce();
  auto closing = showAppDialog(context, [preference, &measurement, send](BuildContext& dialog) -> ViewPtr {
    NavigatorState* navigator = &Navigator::of(dialog);
    return make<Center>({.child = make<TaskFeedbackDialog>({.preference = preference,
                                                             .measurement = &measurement,
                                                             .send = send,
                                                             .onClose = [navigator] { navigator->pop(); }})});
  });
  co_await closing;
}

}  // namespace corvane
