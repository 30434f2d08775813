#include "app/community/community_link_host.h"

#include <optional>

#include "app/community/fork_inbox.h"
#include "app/core/process_facts.h"
#include "app/logging/app_log.h"

namespace corvane {

namespace {

Future<void> initializeLogged(ForkInbox& inbox) {
  try {
    co_await inbox.initialize();
  } catch (const std::exception& e) {
    appLog().warn("links", "the fork link inbox did not start", std::string(e.what()));
  }
}

class CommunityLinkHostState final : public ui::ViewState<CommunityLinkHost> {
 public:
  void initState() override {
    if (!kUnderTest()) startCommunityLinkInbox(communityForkInbox());
  }
  ui::ViewPtr build(ui::BuildContext&) override { return view().args().child; }
};

}  // namespace

bool startCommunityLinkInbox(ForkInbox& inbox) {
  static std::optional<Future<void>> started;
  if (started) return false;
  started = initializeLogged(inbox);
  return true;
}

std::unique_ptr<ui::State> CommunityLinkHost::createState() const {
  return std::make_unique<CommunityLinkHostState>();
}

}  // namespace corvane
