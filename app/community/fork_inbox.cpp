#include "app/community/fork_inbox.h"

#include <boost/json.hpp>

#include "app/logging/app_log.h"
#include "app/notify/system_notifications.h"

namespace corvane {

ForkInbox::ForkInbox(LocalKeyValueStore& store, NotificationLinks notificationLinks, OtherLinks otherLinks,
                     ui::BinaryMessenger* messenger)
    : store_(store),
      notificationLinks_(std::move(notificationLinks)),
      otherLinks_(std::move(otherLinks)),
      channel_(kCommunityLinksChannel, messenger) {}

ForkInbox::~ForkInbox() {
  if (handlerSet_) channel_.setMethodCallHandler(nullptr);
}

void ForkInbox::loadRecord(const std::string& text) {
  // Links read before a malformed part stay; the record is not rewritten.
  boost::system::error_code error;
  boost::json::value record = boost::json::parse(text, error);
  if (error || !record.is_object()) return;
  const boost::json::value* stored = record.as_object().if_contains("pending");
  if (!stored || !stored->is_array()) return;
  std::size_t looked = 0;
  for (const boost::json::value& element : stored->as_array()) {
    if (looked++ == kMaxPendingForks) break;
    if (!element.is_string()) return;
    if (auto link = ForkLink::parse(std::string_view(element.as_string()))) pending_.push_back(std::move(*link));
  }
}

Future<void> ForkInbox::initialize() {
  std::optional<std::string> record;
  try {
    record = co_await lifetime_.guard(store_.read(kForkInboxKey));
  } catch (const std::exception& e) {
    appLog().warn("links", "could not read the pending fork links", std::string(e.what()));
  }
  if (record) loadRecord(*record);

  channel_.setMethodCallHandler([this](const ui::MethodCall& call) -> Future<ui::EncodableValue> {
    if (call.method != "open") throw ui::MissingPluginException(kCommunityLinksChannel, call.method);
    return [](ForkInbox* self, ui::EncodableValue argument) -> Future<ui::EncodableValue> {
      if (const std::string* text = argument.asString()) co_await self->accept(*text);
      co_return ui::EncodableValue();
    }(this, call.arguments);
  });
  handlerSet_ = true;

  ui::EncodableValue held;
  try {
    held = co_await lifetime_.guard(channel_.invokeMethod("ready"));
  } catch (const ui::MissingPluginException&) {
    // No runner on this platform.
  }
  if (const auto* links = held.get<ui::EncodableList>()) {
    for (const ui::EncodableValue& link : *links) {
      const std::string* text = link.asString();
      if (!text || (notificationLinks_ && notificationLinks_(*text))) continue;
      try {
        co_await lifetime_.guard(queue(*text));
      } catch (const std::exception& e) {
        appLog().warn("links", "could not keep a fork link", std::string(e.what()));
      }
    }
  }
  notifyListeners();
}

Future<void> ForkInbox::accept(std::string text) {
  if (notificationLinks_ && notificationLinks_(text)) return readyVoid();
  return queue(std::move(text));
}

Future<void> ForkInbox::queue(std::string text) {
  return chain_.run([this, text = std::move(text)]() mutable { return queueNow(std::move(text)); });
}

Future<void> ForkInbox::queueNow(std::string text) {
  auto link = ForkLink::parse(text);
  if (!link) {
    if (otherLinks_) co_await lifetime_.guard(otherLinks_(std::move(text)));
    co_return;
  }
  for (const ForkLink& waiting : pending_)
    if (waiting.key() == link->key()) co_return;
  if (pending_.size() >= kMaxPendingForks) co_return;
  pending_.push_back(std::move(*link));
  co_await lifetime_.guard(save());
  notifyListeners();
}

Future<void> ForkInbox::complete(ForkLink link) {
  return chain_.run([this, key = link.key()]() -> Future<void> {
    return [](ForkInbox* self, std::string key) -> Future<void> {
      std::erase_if(self->pending_, [&](const ForkLink& l) { return l.key() == key; });
      co_await self->lifetime_.guard(self->save());
      self->notifyListeners();
    }(this, key);
  });
}

Future<void> ForkInbox::save() {
  boost::json::array urls;
  for (const ForkLink& link : pending_) urls.emplace_back(link.url());
  return store_.write(kForkInboxKey, boost::json::serialize(boost::json::object{{"pending", std::move(urls)}}));
}

ForkInbox::OtherLinks& otherCommunityLinks() {
  static ForkInbox::OtherLinks handler;
  return handler;
}

ForkInbox& communityForkInbox() {
  static ForkInbox* inbox = new ForkInbox(
      CorvaneFileStore::shared(), [](std::string_view link) { return systemNotifications().openLink(link); },
      [](std::string link) -> Future<void> {
        if (otherCommunityLinks()) return otherCommunityLinks()(std::move(link));
        return readyVoid();
      });
  return *inbox;
}

}  // namespace corvane
