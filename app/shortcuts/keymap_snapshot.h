// The keymap in force as plain channel values, for the menu bar.
//
//   ui::EncodableValue s = nativeKeymapSnapshot(keymap);            // workspace hints
//   nativeKeymapSnapshot(keymap, std::set<std::string>{"swarm.close"});  // with "input"
//
// Aliases, unbindings and daemon commands while the daemons are off are
// left out; inherited bindings are listed again in each context.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "app/shortcuts/app_keymap.h"
#include "ui/services/encodable_value.h"

namespace corvane {

ui::EncodableValue nativeKeymapSnapshot(const AppKeymap& keymap,
                                        const std::optional<std::set<std::string>>& inputOnly = std::nullopt);

}  // namespace corvane
