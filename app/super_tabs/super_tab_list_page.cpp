#include "app/super_tabs/super_tab_list_page.h"

#include "app/super_tabs/super_tab_read.h"

namespace corvane {

namespace json = boost::json;

SuperTabListPage superTabListPage(const json::value& page) {
  json::object answer = super_tab_read::superTabMap(page);
  const json::value* tabs = answer.if_contains("tabs");
  if (!tabs || !tabs->is_array()) throw SuperTabFormatError("Missing tabs");
  SuperTabListPage out;
  for (const json::value& entry : tabs->get_array()) {
    json::object tab = super_tab_read::superTabMap(entry);
    const json::value* id = tab.if_contains("id");
    const json::value* name = tab.if_contains("name");
    if (!id || !id->is_string() || !name || !name->is_string()) throw SuperTabFormatError("Invalid tab");
    std::string tabId(id->get_string());
    out.swarms.push_back({tabId, std::string(name->get_string())});
    if (const json::value* owner = tab.if_contains("ownerId"); owner && owner->is_string()) {
      out.owners[tabId] = std::string(owner->get_string());
    }
    const json::value* count = tab.if_contains("mentionsWaiting");
    const json::value* digest = tab.if_contains("mentionsDigest");
    if (count && count->is_int64() && digest && digest->is_string()) {
      out.waiting[tabId] = SuperTabWaitingRecord{count->get_int64(), std::string(digest->get_string())};
    }
  }
  if (const json::value* next = answer.if_contains("next"); next && next->is_string()) {
    out.next = std::string(next->get_string());
  }
  return out;
}

std::vector<SuperTabMention> superTabWaitingMentions(const json::value& answer) {
  json::object reply = super_tab_read::superTabMap(answer);
  const json::value* list = reply.if_contains("mentions");
  if (!list || !list->is_array()) throw SuperTabFormatError("Invalid Swarm list.");
  std::vector<SuperTabMention> mentions;
  for (const json::value& m : list->get_array()) mentions.push_back(SuperTabMention::fromJson(super_tab_read::superTabMap(m)));
  return mentions;
}

}  // namespace corvane
