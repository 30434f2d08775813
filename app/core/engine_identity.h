// What the application knows of an agent engine or environment: its id,
// display name and category ("Code" for coding agents). Unknown ids get an
// identity of their own, named after the id.
//
//   EngineIdentity e = engineIdentity(" Claude ");  // {"claude", "Claude", "Code"}
#pragma once

#include <string>
#include <string_view>

namespace corvane {

struct EngineIdentity {
  std::string id;
  std::string name;
  std::string category;  // "Code", "Terminal" or "Agent"
};

// Looked up after trimming, case-insensitively; "" gives the identity "Agent".
EngineIdentity engineIdentity(std::string_view engine);

}  // namespace corvane
