#include "app/measurement/views/desktop_dialog_header.h"

#include <algorithm>

#include "app/shared/app_icon_button.h"
#include "app/shared/text_measure.h"
#include "app/shortcuts/desktop_chrome.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/text.h"

namespace corvane {
using namespace ui;

double DesktopDialogHeader::titleOffset(double titleHeight, bool hasTrailing) {
  return hasTrailing ? std::clamp((kControlHeight - titleHeight) / 2, 0.0, 99.0) : 0.0;
}

double DesktopDialogHeader::trailingOffset(double titleHeight) {
  return std::clamp((titleHeight - kControlHeight) / 2, 0.0, 99.0);
}

ViewPtr DesktopDialogHeader::build(BuildContext& context) const {
  const TextStyle heading = DesktopChrome::heading();
  const double h = singleLineSize(a_.title, heading, MediaScope::textScaleOf(context)).height;
  const bool trailing = !a_.actions.empty() || a_.onClose;

  std::vector<ViewPtr> titleBlock;
  SemanticsProperties headingSemantics;
  headingSemantics.headingLevel = 1;
  headingSemantics.flags = bit(SemanticsFlag::isHeader);
  titleBlock.push_back(make<Semantics>({.properties = headingSemantics,
                                        .child = make<Text>({.data = a_.title, .style = heading})}));
  if (a_.subtitle) {
    titleBlock.push_back(make<SizedBox>({.height = 4}));
    titleBlock.push_back(make<Text>({.data = *a_.subtitle, .style = DesktopChrome::metadata()}));
  }

  std::vector<ViewPtr> row;
  if (a_.leading) {
    row.push_back(a_.leading);
    row.push_back(make<SizedBox>({.width = 12}));
  }
  row.push_back(make<Expanded>(
      {.child = make<Padding>({.padding = EdgeInsets::only(0, titleOffset(h, trailing)),
                               .child = make<Column>({.mainAxisSize = MainAxisSize::min,
                                                      .crossAxisAlignment = CrossAxisAlignment::start,
                                                      .children = std::move(titleBlock)})})}));
  if (trailing) {
    std::vector<ViewPtr> controls;
    if (!a_.actions.empty()) {
      controls.push_back(make<SizedBox>({.width = 12}));
      for (const ViewPtr& action : a_.actions) controls.push_back(action);
    }
    if (a_.onClose) {
      controls.push_back(make<SizedBox>({.width = a_.actions.empty() ? 12.0 : 4.0}));
      controls.push_back(make<SizedBox>(
          {.width = kControlHeight,
           .height = kControlHeight,
           .child = make<AppIconButton>({.icon = AppGlyph::close,
                                         .onPressed = a_.onClose,
                                         .tooltip = "Close",
                                         .iconSize = 16,
                                         .key = Key("desktop-dialog-close")})}));
    }
    row.push_back(make<Padding>({.padding = EdgeInsets::only(0, trailingOffset(h)),
                                 .child = make<Row>({.mainAxisSize = MainAxisSize::min,
                                                     .crossAxisAlignment = CrossAxisAlignment::center,
                                                     .children = std::move(controls)})}));
  }
  return make<Padding>({.padding = a_.padding,
                        .child = make<Row>({.crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(row)})});
}

}  // namespace corvane
