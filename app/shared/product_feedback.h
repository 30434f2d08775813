// One optional multiple-choice question about the user's latest task. Only
// the chosen answer's key is sent, with a receipt id (a random version-4
// UUID) that stays the same for every retry of the same control.
//
//   make<ProductFeedback>({.send = [&api](std::string answer, std::string id) {
//                            return api.productUsageFeedback(answer, id); },
//                          .outcome = false})
#pragma once

#include <functional>
#include <string>

#include "ui/foundation/future.h"
#include "ui/widgets/framework.h"

namespace corvane {

class ProductFeedback final : public ui::StatefulView {
 public:
  struct Args {
    // Completes when the service confirmed; fails otherwise.
    std::function<Future<void>(std::string answer, std::string receiptId)> send{};
    bool outcome = false;  // on: the outcome question; off: the reason question
    std::function<void()> onShown{}, onAnswered{}, onDismissed{};
    ui::Key key{};
  };
  explicit ProductFeedback(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

// 32 lower-case hex digits in groups of 8, 4, 4, 4 and 12, version 4,
// RFC 4122 variant, from the secure random source.
std::string randomUuidV4();

}  // namespace corvane
