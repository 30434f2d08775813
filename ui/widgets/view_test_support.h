// Small view builders shared by the widget tests.
#pragma once

#include <utility>
#include <vector>

#include "ui/widgets/basic.h"

namespace corvane::ui::view_test {

inline ViewPtr box(double w, double h, Key key = {}) { return make<SizedBox>({w, h, nullptr, std::move(key)}); }
inline ViewPtr column(std::vector<ViewPtr> kids) { return make<Column>({.children = std::move(kids)}); }

}  // namespace corvane::ui::view_test
