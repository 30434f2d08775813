// Text views and the scopes they read: the default text style and the
// media data (window size, text scale, platform settings).
//
//   make<Text>({.data = "Open", .style = {.fontWeight = 600}, .maxLines = 1,
//               .overflow = TextOverflow::ellipsis})
//   double scale = MediaScope::textScaleOf(context);
#pragma once

#include <optional>

#include "ui/rendering/render_paragraph.h"
#include "ui/scheduler/platform_dispatcher.h"
#include "ui/widgets/basic.h"

namespace corvane::ui {

struct MediaData {
  Size size{};
  double devicePixelRatio = 1;
  double textScaleFactor = 1;
  Brightness platformBrightness = Brightness::light;
  bool highContrast = false;
  bool disableAnimations = false;
  bool operator==(const MediaData&) const = default;
};

class MediaScope final : public InheritedView {
 public:
  struct Args {
    MediaData data{};
    ViewPtr child{};
    Key key{};
  };
  explicit MediaScope(Args a) : InheritedView(a.child, a.key), data_(a.data) {}
  const MediaData& data() const { return data_; }
  bool updateShouldNotify(const InheritedView& old) const override {
    return !(static_cast<const MediaScope&>(old).data_ == data_);
  }
  // The nearest data (defaults without a MediaScope); the context depends on it.
  static MediaData of(BuildContext& context);
  static double textScaleOf(BuildContext& context) { return of(context).textScaleFactor; }

 private:
  MediaData data_;
};

class DefaultTextStyle final : public InheritedView {
 public:
  struct Args {
    TextStyle style{};
    TextAlign textAlign = TextAlign::start;
    bool softWrap = true;
    TextOverflow overflow = TextOverflow::clip;
    std::optional<int> maxLines{};
    ViewPtr child{};
    Key key{};
  };
  explicit DefaultTextStyle(Args a) : InheritedView(a.child, a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  bool updateShouldNotify(const InheritedView& old) const override;
  // The nearest default style; the context depends on it.
  static const DefaultTextStyle* of(BuildContext& context) { return context.dependOn<DefaultTextStyle>(); }
  // A scope whose style is `style` laid over the enclosing default style.
  static ViewPtr merge(BuildContext& context, const TextStyle& style, ViewPtr child);

 private:
  Args a_;
};

struct RichTextArgs {
  TextSpan text{};
  TextAlign textAlign = TextAlign::start;
  bool softWrap = true;
  TextOverflow overflow = TextOverflow::clip;
  std::optional<int> maxLines{};
  double textScaleFactor = 1;
  std::optional<StrutStyle> strutStyle{};
  Key key{};
};

// A paragraph of spans, exactly as given.
class RichText final : public RenderBoxView<RichTextArgs, RenderParagraph> {
 public:
  using RenderBoxView::RenderBoxView;
  void apply(const Args& a, RenderParagraph& box) const override;
};

// Text in the default style of its place, scaled by the context's text scale.
class Text final : public StatelessView {
 public:
  struct Args {
    std::string data{};
    TextStyle style{};
    std::optional<TextSpan> span{};  // rich text instead of `data`
    std::optional<TextAlign> textAlign{};
    std::optional<bool> softWrap{};
    std::optional<TextOverflow> overflow{};
    std::optional<int> maxLines{};
    std::optional<double> textScaleFactor{};
    std::optional<StrutStyle> strutStyle{};
    std::optional<std::string> semanticsLabel{};
    Key key{};
  };
  explicit Text(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  ViewPtr build(BuildContext& context) const override;

 private:
  Args a_;
};

inline ViewPtr text(std::string s, TextStyle style = {}) { return make<Text>({.data = std::move(s), .style = std::move(style)}); }

}  // namespace corvane::ui
