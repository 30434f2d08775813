// The binding main() creates: the connected-semantics guard, and views whose
// build fails written to the application log (category "ui").
//
//   CorvaneWidgetsBinding binding;   // first thing in main
//   binding.initInstances();
#pragma once

#include "app/bootstrap/connected_semantics_binding.h"

namespace corvane {

class CorvaneWidgetsBinding final : public ConnectedSemanticsBinding {
 public:
  void initInstances() override;
};

}  // namespace corvane
