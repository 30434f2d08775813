// A key fingerprint shown for reading aloud and copying: selectable
// monospaced text, a copy button whose label tells how the copy went for 3
// seconds, and a spoken form for screen readers.
//
//   make<FingerprintText>({.fingerprint = "AB12·CD34", .large = true, .copyKey = Key("copy-code")})
#pragma once

#include <string>

#include "ui/widgets/framework.h"

namespace corvane {

// "Key code " and each "·"-separated group spelled out character by
// character, groups joined with ", ".
std::string fingerprintSpoken(const std::string& fingerprint);

class FingerprintText final : public ui::StatefulView {
 public:
  struct Args {
    std::string fingerprint;
    bool large = false;
    ui::Key copyKey{};
    ui::Key key{};
  };
  explicit FingerprintText(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

}  // namespace corvane
