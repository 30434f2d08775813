// The catalog the user sees of the packaged environments a machine lists:
// one entry per environment under its canonical id (retired ids and the
// `local/` packagings of local model servers answer under the current one),
// the entry an operation acts on, and the names of built-in environments.
//
//   std::vector<WylEntry> catalog = currentCorvaneCatalog(machine.wyls);
//   const WylEntry* target = corvaneForOperation(machine.wyls, "local/local-llm");
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/wyl_entry.h"

namespace corvane {

// The current id of a retired or alternative one; any other id unchanged.
std::optional<std::string> canonicalCorvaneId(const std::optional<std::string>& id);
// The built-in name of the id's environment, else `fallback`.
std::string currentCorvaneName(std::string_view id, std::string fallback);
// The entry to act on for `operationId` among the entries of its canonical
// id: the installed canonical one, any installed one, the canonical one,
// the first; null when none has that canonical id.
const WylEntry* corvaneForOperation(const std::vector<WylEntry>& entries, std::string_view operationId);
// One merged entry per canonical id, in the order of first occurrence.
std::vector<WylEntry> currentCorvaneCatalog(const std::vector<WylEntry>& entries);

}  // namespace corvane
