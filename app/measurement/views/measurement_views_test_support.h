// The measurement views' tests: a desktop measurement with a production
// context whose signed-out choice is kept in a file of a temporary folder
// (or where no file can be read or written), made on the tester's loop.
#pragma once

#include <memory>
#include <string>

#include "app/measurement/product_measurement.h"
#include "app/platform/file_system.h"
#include "ui/testing/view_tester.h"

namespace corvane::testing {

struct MeasurementViewFixture {
  explicit MeasurementViewFixture(bool writable = true) {
    if (!writable) LocalFileSystem::instance().replaceFile(dir / "blocked", "a file, not a folder");
    store = std::make_unique<SetupPreferenceStore>(writable ? dir / "setup-sharing.json"
                                                            : dir / "blocked/setup-sharing.json");
    ProductMeasurement::Params p;
    p.context = ProductUsageContext{"1.4.2", "linux", true};
    p.autoSend = false;
    p.store = store.get();
    m = std::make_unique<ProductMeasurement>(std::move(p));
    t.loop().runUntilIdle();  // the choice file has been read
  }
  ~MeasurementViewFixture() {
    t.mount(ui::SizedBox::shrink());
    t.pump();
  }
  std::string savedText() const { return LocalFileSystem::instance().readFile(dir / "setup-sharing.json").value_or(""); }

  TempDir dir;
  ui::ViewTester t{{800, 500}};
  std::unique_ptr<SetupPreferenceStore> store;
  std::unique_ptr<ProductMeasurement> m;
};

}  // namespace corvane::testing
