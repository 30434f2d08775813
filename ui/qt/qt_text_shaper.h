// TextShaper on Qt's text layout, and the painting of paragraphs laid out
// through it. Both measure and draw with the same fonts against one
// reference device of 96 dpi, so a run painted at the positions the
// paragraph computed covers exactly the advances it was measured with.
//
//   setTextShaper(std::make_shared<QtTextShaper>());
//   paintParagraph(painter, paragraph, {10, 10});
//
// Fonts: the style's family, then its fallback list, then the system's
// fallback (Noto Sans, Noto Color Emoji, …). Of the font features, tabular
// figures ("tnum") are honoured: every ASCII digit takes the widest digit's
// advance and is drawn centred in it. Qt 6.4 passes no other feature to the
// shaper.
#pragma once

#include <QFont>
#include <QPainter>

#include <mutex>
#include <string>
#include <unordered_map>

#include "ui/text/paragraph.h"
#include "ui/text/text_shaper.h"

namespace corvane::ui {

class QtTextShaper final : public TextShaper {
 public:
  std::vector<double> advances(std::u16string_view run, const std::vector<size_t>& graphemeStarts,
                               const ResolvedTextStyle& style) const override;
  LineBox lineBox(const ResolvedTextStyle& style) const override;
};

// The Qt font a style resolves to (cached; UI thread).
const QFont& qtFontFor(const ResolvedTextStyle& style);
// The device whose resolution every measurement and text layout uses.
QPaintDevice& textReferenceDevice();
// True when the style asks for tabular figures.
bool wantsTabularFigures(const ResolvedTextStyle& style);

// Paints `paragraph` with its top left corner at `at` (painter coordinates).
void paintParagraph(QPainter& painter, const Paragraph& paragraph, Offset at);

}  // namespace corvane::ui
