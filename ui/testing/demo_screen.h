// A small screen that exercises the input, focus, scrolling and route
// layers together: a header with an options button that opens a dialog and
// a "More" menu, a filter field, and a lazily built list of 10,000
// selectable rows (those whose number holds the filter's text).
//
//   ViewTester t; DemoScreenModel model; t.mount(demoScreen(model));
#pragma once

#include "ui/widgets/navigator.h"
#include "ui/widgets/scroll_view.h"
#include "ui/widgets/text_editing_controller.h"

namespace corvane::ui {

struct DemoScreenModel {
  static constexpr int kRows = 10000;
  static constexpr double kRowHeight = 24;
  ScrollController scroll;
  ValueNotifier<int> selected{-1};
  TextEditingController filter;
  int optionsOpened = 0;
};

ViewPtr demoScreen(DemoScreenModel& model);

}  // namespace corvane::ui
