#include "ui/widgets/text.h"

namespace corvane::ui {

MediaData MediaScope::of(BuildContext& context) {
  const MediaScope* m = context.dependOn<MediaScope>();
  return m ? m->data() : MediaData{};
}

bool DefaultTextStyle::updateShouldNotify(const InheritedView& old) const {
  const Args& o = static_cast<const DefaultTextStyle&>(old).a_;
  return !(o.style == a_.style) || o.textAlign != a_.textAlign || o.softWrap != a_.softWrap ||
         o.overflow != a_.overflow || o.maxLines != a_.maxLines;
}

ViewPtr DefaultTextStyle::merge(BuildContext& context, const TextStyle& style, ViewPtr child) {
  const DefaultTextStyle* outer = of(context);
  Args a = outer ? outer->args() : Args{};
  a.style = a.style.merge(style);
  a.child = std::move(child);
  a.key = Key();
  return make<DefaultTextStyle>(std::move(a));
}

void RichText::apply(const Args& a, RenderParagraph& box) const {
  ParagraphStyle s;
  s.textAlign = a.textAlign;
  s.maxLines = a.maxLines;
  s.softWrap = a.softWrap;
  s.textScale = a.textScaleFactor;
  s.strut = a.strutStyle;
  box.configure(a.text, std::move(s), a.overflow);
}

ViewPtr Text::build(BuildContext& context) const {
  const DefaultTextStyle* d = DefaultTextStyle::of(context);
  TextStyle base = d ? d->args().style : TextStyle{};
  TextSpan span;
  span.style = base.merge(a_.style);
  if (a_.span) {
    span.children.push_back(*a_.span);
  } else {
    span.text = a_.data;
  }
  span.semanticsLabel = a_.semanticsLabel;
  RichText::Args r;
  r.text = std::move(span);
  r.textAlign = a_.textAlign.value_or(d ? d->args().textAlign : TextAlign::start);
  r.softWrap = a_.softWrap.value_or(d ? d->args().softWrap : true);
  r.overflow = a_.overflow.value_or(d ? d->args().overflow : TextOverflow::clip);
  r.maxLines = a_.maxLines ? a_.maxLines : d ? d->args().maxLines : std::nullopt;
  r.textScaleFactor = a_.textScaleFactor.value_or(MediaScope::textScaleOf(context));
  r.strutStyle = a_.strutStyle;
  return make<RichText>(std::move(r));
}

}  // namespace corvane::ui
