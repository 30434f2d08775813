// A name seen in an agent list or an update, stamped with the change
// sequence it arrived at.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

struct ListedNameChange {
  std::string name;
  int64_t revision = 0;
  std::optional<std::string> sessionId;
};

}  // namespace corvane
