#include "app/shared/fingerprint_text.h"

#include <optional>

#include "app/shared/app_icon.h"
#include "app/shared/app_theme.h"
#include "app/shared/semantics_props.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/selectable_text.h"
#include "ui/widgets/view_binding.h"

namespace corvane {
using namespace ui;

namespace {

// The UTF-8 code points of `s`.
std::vector<std::string> codePoints(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

std::string fingerprintSpoken(const std::string& fingerprint) {
  const std::string dot = "·";
  std::vector<std::string> groups;
  size_t start = 0;
  for (size_t at; (at = fingerprint.find(dot, start)) != std::string::npos; start = at + dot.size()) {
    groups.push_back(fingerprint.substr(start, at - start));
  }
  groups.push_back(fingerprint.substr(start));
  std::string out = "Key code ";
  for (size_t g = 0; g < groups.size(); ++g) {
    if (g) out += ", ";
    std::vector<std::string> chars = codePoints(groups[g]);
    for (size_t i = 0; i < chars.size(); ++i) {
      if (i) out += ' ';
      out += chars[i];
    }
  }
  return out;
}

namespace {

class FingerprintTextState final : public ViewState<FingerprintText> {
 public:
  ViewPtr build(BuildContext& context) override {
    AppTheme::watch(context);
    const auto& a = view().args();
    ViewPtr code = make<SelectableText>(
        {.data = a.fingerprint,
         .style = AppType::mono({.color = AppPalette::textPrimary(), .letterSpacing = 0.5})
                      .merge({.fontSize = a.large ? 20.0 : 15.0})});
    const bool copied = label_ == "Copied";
    ViewPtr button = make<GestureDetector>(
        {.onTap = [this] { copy().ignore(); },
         .behavior = HitTestBehavior::opaque,
         .child = make<Padding>({.padding = EdgeInsets::symmetric(8, 4),
                                 .child = make<Row>({.mainAxisSize = MainAxisSize::min,
                                                     .children = {make<AppIcon>({.glyph = copied ? AppGlyph::check : AppGlyph::copy,
                                                                                 .size = 16,
                                                                                 .color = AppPalette::textSecondary()}),
                                                                  make<SizedBox>({.width = 6.0}),
                                                                  text(label_.value_or("Copy"),
                                                                       AppType::body({.color = AppPalette::textPrimary()}))}})}),
         .key = a.copyKey});
    button = make<MouseRegion>({.cursor = MouseCursor::click, .child = button});
    return make<Semantics>({.properties = semanticsOf({.label = fingerprintSpoken(a.fingerprint), .container = true}),
                            .child = excludeSemantics(make<Wrap>({.spacing = 12, .runSpacing = 4, .children = {code, button}}))});
  }

 private:
  Future<void> copy() {
    const int mine = ++copies_;
    Future<void> put = ViewBinding::instance().clipboard().setText(view().args().fingerprint);
    bool ok = true;
    try {
      co_await lifetime().guard(put);
    } catch (const std::exception&) {
      ok = false;
    }
    if (mine != copies_) co_return;
    setState([&] { label_ = ok ? "Copied" : "Couldn’t copy. Try again"; });
    reset_ = lifetime().startTimer(std::chrono::seconds(3), [this] { setState([&] { label_.reset(); }); });
  }

  std::optional<std::string> label_;
  int copies_ = 0;
  Timer reset_;
};

}  // namespace

std::unique_ptr<State> FingerprintText::createState() const { return std::make_unique<FingerprintTextState>(); }

}  // namespace corvane
