#include "app/shared/product_feedback.h"

#include <array>
#include <optional>

#include "app/core/secure_random.h"
#include "app/shared/app_button.h"
#include "app/shared/app_theme.h"
#include "ui/widgets/view_binding.h"

namespace corvane {
using namespace ui;

std::string randomUuidV4() {
  std::array<unsigned char, 16> b{};
  fillSecureRandom(b);
  b[6] = (b[6] & 0x0F) | 0x40;
  b[8] = (b[8] & 0x3F) | 0x80;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[b[i] >> 4];
    out += kHex[b[i] & 0xF];
  }
  return out;
}

namespace {

struct Answer {
  const char* key;
  const char* label;
};

const std::vector<Answer>& answersOf(bool outcome) {
  static const std::vector<Answer> outcomeAnswers = {
      {"completed", "Completed"}, {"partly_completed", "Partly completed"}, {"not_completed", "Not completed"}};
  static const std::vector<Answer> reasonAnswers = {{"useful", "Useful"},
                                                    {"could_not_finish", "Couldn’t finish"},
                                                    {"slow", "Slow"},
                                                    {"confusing", "Confusing"},
                                                    {"missing_feature", "Missing a feature"}};
  return outcome ? outcomeAnswers : reasonAnswers;
}

class ProductFeedbackState final : public ViewState<ProductFeedback> {
 public:
  void initState() override {
    ViewBinding::instance().addPostFrameCallback(lifetime().guard([this] {
      if (mounted() && view().args().onShown) view().args().onShown();
    }));
  }

  void dispose() override {
    if (!sent_ && view().args().onDismissed) view().args().onDismissed();
  }

  ViewPtr build(BuildContext& context) override {
    AppTheme::watch(context);
    AppThemeData theme = buildAppTheme(AppTheme::brightness().value());
    const bool outcome = view().args().outcome;
    std::vector<ViewPtr> buttons;
    for (const Answer& a : answersOf(outcome)) {
      std::string key = a.key;
      bool enabled = !sending_ && !sent_ && (!chosen_ || *chosen_ == key);
      std::function<void()> press;
      if (enabled) press = [this, key] { send(key).ignore(); };
      buttons.push_back(make<AppButton>(
          {.label = a.label, .kind = AppButtonKind::outlined, .onPressed = press, .key = Key("feedback-" + key)}));
    }
    std::vector<ViewPtr> column = {
        make<Text>({.data = outcome ? "Did you finish what you wanted?" : "How did your latest task go?",
                    .style = theme.text.titleSmall}),
        make<SizedBox>({.height = 8.0}),
        make<Text>(
            {.data = "Optional feedback. Select an answer to share only that choice, without your task or its contents.",
             .style = theme.text.bodyMedium}),
        make<SizedBox>({.height = 8.0}),
        make<Wrap>({.spacing = 8, .runSpacing = 8, .children = buttons}),
    };
    if (status_) {
      column.push_back(make<SizedBox>({.height = 8.0}));
      column.push_back(make<Text>({.data = *status_, .style = theme.text.bodyMedium}));
    }
    return make<Padding>({.padding = EdgeInsets::only(0, 24),
                          .child = make<Column>({.mainAxisSize = MainAxisSize::min,
                                                 .crossAxisAlignment = CrossAxisAlignment::start,
                                                 .children = column})});
  }

 private:
  Future<void> send(std::string key) {
    setState([&] {
      sending_ = true;
      chosen_ = key;
      status_.reset();
    });
    Future<void> sending = view().args().send(key, receipt_);
    bool confirmed = false;
    try {
      co_await lifetime().guard(sending);
      confirmed = true;
    } catch (const std::exception&) {
    }
    if (confirmed) {
      if (!sent_ && view().args().onAnswered) view().args().onAnswered();
      sent_ = true;
      status_ = "Feedback sent. Thank you.";
    } else {
      status_ = "Couldn’t confirm receipt. You can retry the same answer.";
    }
    setState([&] { sending_ = false; });
  }

  const std::string receipt_ = randomUuidV4();
  std::optional<std::string> chosen_;
  std::optional<std::string> status_;
  bool sending_ = false;
  bool sent_ = false;
};

}  // namespace

std::unique_ptr<State> ProductFeedback::createState() const { return std::make_unique<ProductFeedbackState>(); }

}  // namespace corvane
