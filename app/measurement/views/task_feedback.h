// The optional "Rate task outcome" dialog: it asks the service for the
// user's product-usage sharing preference once, as it opens, and only when
// sharing is on shows the outcome and the reason questions. Showing,
// answering and leaving each question are counted as health measures.
//
//   co_await showTaskFeedback(context, [&] { return documents.productUsageSettings(); },
//                             measurement, [&](std::string a, std::string id) {
//                               return documents.productUsageFeedback(a, id); });
#pragma once

#include <boost/json/object.hpp>
#include <functional>
#include <string>

#include "app/measurement/product_measurement.h"
#include "ui/foundation/future.h"
#include "ui/widgets/framework.h"

namespace corvane {

using TaskFeedbackSender = std::function<Future<void>(std::string answer, std::string receiptId)>;

// Completes when the dialog closes.
Future<void> showTaskFeedback(ui::BuildContext& context, std::function<Future<boost::json::object>()> readPreference,
                              ProductMeasurement& measurement, TaskFeedbackSender send);

// The dialog's content (what showTaskFeedback shows), for a preference read
// that is already under way.
class TaskFeedbackDialog final : public ui::StatefulView {
 public:
  static constexpr double kMaxWidth = 520;
  struct Args {
    Future<boost::json::object> preference;
    ProductMeasurement* measurement = nullptr;
    TaskFeedbackSender send{};
    std::function<void()> onClose{};
    ui::Key key{};
  };
  explicit TaskFeedbackDialog(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

inline constexpr char kTaskFeedbackChecking[] = "Checking your sharing preference…";
inline constexpr char kTaskFeedbackCheckFailed[] = "Couldn’t check your sharing preference. Try again.";
inline constexpr char kTaskFeedbackSharingOff[] =
    "Product usage sharing is off. You can change it in Settings → Privacy.";

}  // namespace corvane
