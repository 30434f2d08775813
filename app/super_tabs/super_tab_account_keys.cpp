#include "app/super_tabs/super_tab_account_keys.h"

#include <boost/json.hpp>

#include <algorithm>
#include <vector>

namespace corvane {

namespace json = boost::json;

std::optional<std::string> swarmKeyAccount(std::string_view key) {
  constexpr std::string_view prefix = "super_tab.";
  if (key.substr(0, prefix.size()) != prefix) return std::nullopt;
  key.remove_prefix(prefix.size());
  std::vector<std::string_view> parts;
  for (;;) {
    size_t dot = key.find('.');
    parts.push_back(key.substr(0, dot));
    if (dot == std::string_view::npos) break;
    key.remove_prefix(dot + 1);
  }
  const std::string_view first = parts[0];
  if (first == "launch" && parts.size() >= 3) return std::string(parts[1]);
  if (first == "scope" && parts.size() == 3) return std::string(parts[1]);
  if ((first == "hidden" || first == "personal" || first == "repos") && parts.size() == 2) {
    return std::string(parts[1]);
  }
  if (first == "view" || first == "views" || first == "saved_by" || first == "signed_out") return std::nullopt;
  if (parts.size() == 2) return std::string(first);
  return std::nullopt;
}

Future<void> forgetSwarmAccounts(LocalKeyValueStore& store, std::optional<std::string> accountId,
                                 std::optional<std::string> leaving) {
  Future<std::optional<std::string>> reading = store.read(kSwarmSignedOutKey);
  std::optional<std::string> stored = co_await reading;
  std::vector<std::string> accounts;
  if (stored) {
    boost::system::error_code ec;
    json::value parsed = json::parse(*stored, ec);
    if (!ec && parsed.is_array()) {
      for (const json::value& item : parsed.get_array()) {
        if (item.is_string()) accounts.emplace_back(item.get_string());
      }
    }
  }
  if (leaving && leaving != accountId) {
    std::erase(accounts, *leaving);
    accounts.push_back(*leaving);
  }
  if (accountId) std::erase(accounts, *accountId);
  if (accounts.size() > kSwarmSignedOutKept) {
    accounts.erase(accounts.begin(), accounts.end() - long(kSwarmSignedOutKept));
  }
  if (accounts.empty()) {
    Future<void> removing = store.deleteKey(kSwarmSignedOutKey);
    co_await removing;
    co_return;
  }
  json::array list;
  for (const auto& a : accounts) list.emplace_back(a);
  Future<void> writing = store.write(kSwarmSignedOutKey, json::serialize(list));
  co_await writing;
}

Future<void> SwarmAccountStorage::write(std::string key, std::string value) {
  std::optional<std::string> account = swarmKeyAccount(key);
  if (account && accepts_ && !accepts_(*account)) return readyVoid();
  return store_.write(std::move(key), std::move(value));
}

}  // namespace corvane
