#include "ui/foundation/controller.h"

namespace corvane {

void Controller::dispose() {
  lifetime_.end();
  ChangeNotifier::dispose();
}

}  // namespace corvane
