// The Swarm answers read record by record, on hostile JSON: message pages
// (messages, their cursor and thread summaries, with every derived
// property), mention lists, due reminders and activity items. Each reader
// gives a record or one of the two reading failures, nothing else; a page
// cursor survives its JSON form; the message order is a strict order.
#include <boost/json.hpp>

#include <functional>
#include <vector>

#include "app/super_tabs/super_tab_conversation.h"
#include "app/super_tabs/super_tab_mentions.h"
#include "app/super_tabs/super_tab_message.h"
#include "app/super_tabs/super_tab_read.h"
#include "app/super_tabs/super_tab_reminders.h"
#include "app/super_tabs/super_tab_reply_notices.h"
#include "fuzz/fuzz_check.h"

using namespace corvane;
namespace json = boost::json;

namespace {

bool reads(const std::function<void()>& read) {
  try {
    read();
    return true;
  } catch (const SuperTabFormatError&) {
  } catch (const SuperTabTypeError&) {
  }
  return false;
}

void readMessage(const json::value& v, std::vector<SuperTabMessage>& out) {
  SuperTabMessage m = SuperTabMessage::fromJson(super_tab_read::superTabMap(v));
  reads([&] { m.authorName(); });
  reads([&] { m.terminalNote(); });
  reads([&] { m.drawsOwnRow(); });
  reads([&] { m.promptAlertAgentId(); });
  reads([&] { m.leadLimitAgentId(); });
  reads([&] { m.sessionEndReason(); });
  reads([&] { m.receiptDelivery(); });
  out.push_back(std::move(m));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  json::error_code ec;
  json::value doc = json::parse(fuzz::textOf(data, size), ec);
  if (ec || !doc.is_object()) return 0;
  const json::object& page = doc.as_object();
  std::vector<SuperTabMessage> messages;
  if (const json::value* list = page.if_contains("messages"); list && list->is_array()) {
    for (const json::value& item : list->get_array()) reads([&] { readMessage(item, messages); });
  }
  for (size_t i = 0; i < messages.size(); ++i) {
    FUZZ_CHECK(superTabMessageOrder(messages[i], messages[i]) == 0);
    if (i > 0) {
      FUZZ_CHECK(superTabMessageOrder(messages[i - 1], messages[i]) == -superTabMessageOrder(messages[i], messages[i - 1]));
    }
  }
  if (const json::value* next = page.if_contains("next")) {
    reads([&] {
      if (auto cursor = SuperTabPage::read(*next)) FUZZ_CHECK(SuperTabPage::read(cursor->toJson()) == cursor);
    });
  }
  auto each = [&](const char* key, const std::function<void(const json::object&)>& read) {
    const json::value* list = page.if_contains(key);
    if (!list || !list->is_array()) return;
    for (const json::value& item : list->get_array()) {
      if (item.is_object()) reads([&] { read(item.get_object()); });
    }
  };
  each("threads", [](const json::object& o) { SuperTabThread::fromJson(o).askTag(); });
  each("mentions", [](const json::object& o) { SuperTabMention::fromJson(o); });
  each("due", [](const json::object& o) { SuperTabReminder::fromJson(o).key(); });
  each("items", [](const json::object& o) { SuperTabReplyRow::fromJson(o); });
  return 0;
}
