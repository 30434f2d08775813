// The card the shell's small dialogs sit on: centred, of a fixed width,
// its rows stretched and 12 apart, and the actions (when any) at the end
// of a last row.
//
//   return dialogCard(420, {title, message}, {closeButton});
#pragma once

#include <vector>

#include "ui/widgets/framework.h"

namespace corvane {

ui::ViewPtr dialogCard(double width, std::vector<ui::ViewPtr> rows, std::vector<ui::ViewPtr> actions = {});

}  // namespace corvane
