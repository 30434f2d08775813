// The root wrapper the application frame puts around everything it shows:
// shows its child unchanged and, unless under test, starts the fork link
// inbox once per process (re-mounting never starts it again).
//
//   make<CommunityLinkHost>({.child = navigator})
#pragma once

#include "ui/widgets/framework.h"

namespace corvane {

class ForkInbox;

class CommunityLinkHost final : public ui::StatefulView {
 public:
  struct Args {
    ui::ViewPtr child{};
    ui::Key key{};
  };
  explicit CommunityLinkHost(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

// Starts `inbox`'s initialisation the first time it is called in this
// process; true when this call started it.
bool startCommunityLinkInbox(ForkInbox& inbox);

}  // namespace corvane
