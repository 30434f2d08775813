// The process-wide queue of hub fork links waiting to be opened. The runner
// hands every corvane:// link over on `corvane/community_links`; a
// notification link goes to the notification service, a fork link joins
// the queue (de-duplicated by key, at most 20, kept in the per-user state
// under "community.forks.v1"), anything else goes to the other link
// handler. Changes of the queue run one after another.
//
//   ForkInbox& inbox = communityForkInbox();
//   co_await inbox.initialize();      // once per process (CommunityLinkHost)
//   for (const ForkLink& link : inbox.pending()) …
//   co_await inbox.complete(link);    // opened or dismissed
//
// Loop thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/community/fork_link.h"
#include "app/core/corvane_file_store.h"
#include "ui/foundation/async.h"
#include "ui/foundation/change_notifier.h"
#include "ui/foundation/lifetime.h"
#include "ui/services/method_channel.h"

namespace corvane {

inline constexpr char kCommunityLinksChannel[] = "corvane/community_links";
inline constexpr char kForkInboxKey[] = "community.forks.v1";
inline constexpr std::size_t kMaxPendingForks = 20;

class ForkInbox final : public ChangeNotifier {
 public:
  // True when the text was a notification link and has been handled.
  using NotificationLinks = std::function<bool(std::string_view link)>;
  // Links that are neither: each handler decides whether a text is its own.
  using OtherLinks = std::function<Future<void>(std::string link)>;

  // `store` must outlive this object; `messenger` null: the default one.
  ForkInbox(LocalKeyValueStore& store, NotificationLinks notificationLinks, OtherLinks otherLinks,
            ui::BinaryMessenger* messenger = nullptr);
  ~ForkInbox() override;
  ForkInbox(const ForkInbox&) = delete;
  ForkInbox& operator=(const ForkInbox&) = delete;

  // Loads the stored queue, answers "open" from the runner, then tells the
  // runner it is ready and takes the links it held. Without a runner (no
  // handler for the channel) only the stored queue is loaded.
  Future<void> initialize();
  // One link text from any source.
  Future<void> accept(std::string text);
  // Removes every pending link with `link`'s key.
  Future<void> complete(ForkLink link);

  const std::vector<ForkLink>& pending() const { return pending_; }

 private:
  void loadRecord(const std::string& text);
  Future<void> queue(std::string text);
  Future<void> queueNow(std::string text);
  Future<void> save();

  LocalKeyValueStore& store_;
  NotificationLinks notificationLinks_;
  OtherLinks otherLinks_;
  ui::MethodChannel channel_;
  std::vector<ForkLink> pending_;
  SerialQueue chain_;
  bool handlerSet_ = false;
  Lifetime lifetime_;
};

// The process-wide inbox over the shared state store and the process-wide
// notification service; other links go to `otherCommunityLinks()`.
ForkInbox& communityForkInbox();
// Where links that are neither notification nor fork links go (the Swarm
// link inboxes set it); none: they are dropped.
ForkInbox::OtherLinks& otherCommunityLinks();

}  // namespace corvane
