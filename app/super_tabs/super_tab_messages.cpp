#include "app/super_tabs/super_tab_messages.h"

#include <algorithm>

#include "app/logging/speed_marks.h"
#include "app/super_tabs/super_tab_controller.h"
#include "app/super_tabs/super_tab_read.h"
#include "app/super_tabs/super_tab_sender.h"

namespace corvane {

namespace json = boost::json;

namespace {

bool codeIs(std::exception_ptr error, std::initializer_list<std::string_view> codes) {
  std::optional<SuperTabFailure> holder;
  const SuperTabFailure* f = superTabFailureIn(error, holder);
  return f && std::find(codes.begin(), codes.end(), f->code()) != codes.end();
}

bool orderedBefore(const SuperTabMessage& a, const SuperTabMessage& b) { return superTabMessageOrder(a, b) < 0; }

std::string sourceKind(const SuperTabMessage& m) { return super_tab_read::textIfText(m.source, "kind").value_or(""); }

}  // namespace

SuperTabMessages::SuperTabMessages(SuperTabController& controller) : c_(controller) {}

bool SuperTabMessages::listed(const SuperTabMessage& m) {
  return sourceKind(m) != "update-request" && !m.terminalPrompt() && !m.terminalGap() && !m.instructionsSave();
}

std::string SuperTabMessages::messagesPath(const std::string& conversationId) const {
  return c_.path() + "/conversations/" + superTabPathSegment(conversationId) + "/messages";
}

std::string SuperTabMessages::queryOf(const std::string& conversationId, bool older) const {
  if (older) {
    const SuperTabPage& page = *olderPages_.at(conversationId);
    return "?before=" + std::to_string(page.sequence) + "&beforeId=" + superTabQueryValue(page.id);
  }
  if (freshNext_.count(conversationId) || c_.showingSavedView_) return "";
  const auto* held = loaded(conversationId);
  if (!held || held->empty()) return "";
  int64_t last = held->back().sequence;
  if (holding(conversationId)) return "?before=" + std::to_string(last + 1);
  return "?after=" + std::to_string(last);
}

std::vector<SuperTabMessage> SuperTabMessages::pageMessages(const json::object& answer) {
  std::vector<SuperTabMessage> out;
  const json::value* list = answer.if_contains("messages");
  if (!list || !list->is_array()) throw SuperTabFormatError("Invalid Swarm response.");
  for (const auto& v : list->get_array()) out.push_back(SuperTabMessage::fromJson(super_tab_read::superTabMap(v)));
  return out;
}

bool SuperTabMessages::holding(const std::string& conversationId) const {
  auto held = heldReads_.find(conversationId);
  return scrolledBack_.count(conversationId) && newerWaiting_.count(conversationId) &&
         !freshNext_.count(conversationId) && held != heldReads_.end() && held->second >= kHeldPages;
}

Future<void> SuperTabMessages::loadMessages(const std::string& conversationId, bool older,
                                           std::optional<SuperTabEarlyMessages> early, bool light) {
  ReadKey key{conversationId, older};
  Future<void> read;
  if (auto running = reads_.find(key); running != reads_.end()) {
    read = running->second;
  } else if (light && !older && holding(conversationId)) {
    read = readyVoid();
  } else {
    read = runLoad(conversationId, older, std::move(early));
    if (!read.isComplete()) {
      reads_[key] = read;
      read.onComplete([this, key, alive = std::weak_ptr<bool>(c_.alive_)] {
        if (!alive.expired()) reads_.erase(key);
      });
    }
  }
  if (!older && c_.local_.selectedId == conversationId) readSteps(conversationId, light);
  return read;
}

int64_t SuperTabMessages::readUpTo(const std::string& conversationId) const {
  if (auto through = readThrough_.find(conversationId); through != readThrough_.end()) return through->second;
  const auto* held = loaded(conversationId);
  return held && !held->empty() ? held->back().sequence : 0;
}

void SuperTabMessages::readSteps(const std::string& conversationId, bool light) {
  if (c_.disposed_ || c_.takenAway_ || !c_.snapshot_) return;
  auto task = c_.snapshot_->conversation(conversationId);
  if (!task) return;
  for (const auto& step : superTabStepsOf(*c_.snapshot_, *task)) {
    if (step.id == conversationId) continue;
    if (loaded(step.id) && readUpTo(step.id) >= step.lastMessageSequence) continue;
    loadMessages(step.id, false, std::nullopt, light).ignore();
  }
}

SuperTabMessageList SuperTabMessages::taskMessages(const std::string& conversationId) {
  std::vector<SuperTabConversation> steps;
  if (c_.snapshot_) {
    if (auto task = c_.snapshot_->conversation(conversationId)) steps = superTabStepsOf(*c_.snapshot_, *task);
  }
  if (steps.empty()) return std::make_shared<const std::vector<SuperTabMessage>>(messages(conversationId));
  auto listOf = [&](const std::string& id) {
    auto held = loaded_.find(id);
    return held == loaded_.end() ? SuperTabMessageList() : held->second;
  };
  SuperTabStepMessages stepLists;
  for (const auto& step : steps) stepLists.emplace_back(step.id, listOf(step.id));
  SuperTabMessageList own = listOf(conversationId);
  if (!own) own = std::make_shared<const std::vector<SuperTabMessage>>();
  SuperTabMessageList merged = stepsMerges_[conversationId].of(own, stepLists);
  if (std::all_of(merged->begin(), merged->end(), listed)) return merged;
  auto& [from, shown] = taskShown_[conversationId];
  if (from != merged || !shown) {
    auto list = std::make_shared<std::vector<SuperTabMessage>>();
    std::copy_if(merged->begin(), merged->end(), std::back_inserter(*list), listed);
    from = merged;
    shown = std::move(list);
  }
  return shown;
}

namespace {

bool nextIsNull(const json::object& answer) {
  const json::value* next = answer.if_contains("next");
  return !next || next->is_null();
}

// `first`'s messages followed by `answer`'s.
json::object prefixed(json::object answer, const json::object& first) {
  json::array joined;
  if (const json::value* a = first.if_contains("messages"); a && a->is_array()) joined = a->get_array();
  if (const json::value* b = answer.if_contains("messages"); b && b->is_array()) {
    for (const auto& m : b->get_array()) joined.push_back(m);
  }
  answer["messages"] = std::move(joined);
  return answer;
}

// The `before` number of a query, none when missing or not a number.
std::optional<int64_t> beforeOf(std::string_view query) {
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  while (!query.empty()) {
    size_t end = query.find('&');
    std::string_view pair = query.substr(0, end);
    if (pair.rfind("before=", 0) == 0) {
      std::string_view digits = pair.substr(7);
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
      try {
        return std::stoll(std::string(digits));
      } catch (...) {
        return std::nullopt;
      }
    }
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return std::nullopt;
}

}  // namespace

std::optional<SuperTabEarlyMessages> SuperTabMessages::startEarly(const std::string& conversationId) {
  if (!c_.hooks_.reading.asksMessagesEarly || reading(conversationId)) return std::nullopt;
  if (c_.snapshot_ ? !c_.snapshot_->conversation(conversationId) : !c_.local_.hasSavedSelection) return std::nullopt;
  std::string query = queryOf(conversationId, false);
  Future<json::value> request = c_.hooks_.call("GET", messagesPath(conversationId) + query, std::nullopt);
  return SuperTabEarlyMessages{std::move(query), std::move(request), c_.loop_.clock().now()};
}

bool SuperTabMessages::current(const std::string& conversationId) const {
  if (!c_.hooks_.reading.trustsLoadedMessages || !c_.snapshot_ || c_.showingSavedView_) return false;
  auto conversation = c_.snapshot_->conversation(conversationId);
  const auto* held = loaded(conversationId);
  if (!conversation || !held || freshNext_.count(conversationId)) return false;
  auto seq = reactionSeqs_.find(conversationId);
  if (conversation->reactionSeq != (seq == reactionSeqs_.end() ? 0 : seq->second)) return false;
  return holding(conversationId) || readUpTo(conversationId) >= conversation->lastMessageSequence;
}

Future<void> SuperTabMessages::runLoad(std::string conversationId, bool older,
                                       std::optional<SuperTabEarlyMessages> early) {
  auto known = [&] { return !c_.disposed_ && !c_.takenAway_ && c_.snapshot_ && c_.snapshot_->conversation(conversationId); };
  if (!known()) co_return;
  if (older && (!olderPages_.count(conversationId) || !olderPages_.at(conversationId))) co_return;
  std::optional<SuperTabPage> cursor = older ? olderPages_.at(conversationId) : std::nullopt;
  auto replacementsNow = [&]() -> std::optional<int64_t> {
    auto r = replacements_.find(conversationId);
    return r == replacements_.end() ? std::nullopt : std::optional<int64_t>(r->second);
  };
  const std::optional<int64_t> replacedBefore = replacementsNow();
  const int64_t lastOnService = c_.snapshot_->conversation(conversationId)->lastMessageSequence;
  std::optional<int64_t> lastLoaded;
  if (const auto* held = loaded(conversationId); held && !held->empty()) {
    lastLoaded = held->back().sequence;
  }
  const bool held = !older && holding(conversationId);
  // A read of a drawn saved view replaces its rows, even when the state
  // read confirms the view meanwhile.
  const bool overSaved = !older && c_.showingSavedView_;
  std::string query = queryOf(conversationId, older);
  bool fresh = !older && freshNext_.erase(conversationId) > 0;
  if (early && early->query != query) early.reset();
  MonoTime began = early ? early->startedAt : c_.loop_.clock().now();
  auto millis = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(c_.loop_.clock().now() - began).count();
  };
  try {
    std::optional<json::value> earlyAnswer;
    if (early) {
      try {
        earlyAnswer = co_await c_.life_.guard(early->request);
      } catch (const std::exception&) {
        // A failed early request is asked again below.
        earlyAnswer.reset();
      }
    }
    json::value got;
    if (earlyAnswer) {
      got = std::move(*earlyAnswer);
    } else {
      Future<json::value> asked = c_.hooks_.call("GET", messagesPath(conversationId) + query, std::nullopt);
      got = co_await c_.life_.guard(asked);
    }
    int64_t requestMs = millis();
    json::object answer = super_tab_read::superTabMap(got);
    const bool catchUp = query.rfind("?after=", 0) == 0;
    const json::value* answerMessages = answer.if_contains("messages");
    bool anyNew = !older && !held && lastLoaded && answerMessages && answerMessages->is_array() &&
                  !answerMessages->get_array().empty();
    auto seq = super_tab_read::numberIfNumber(answer, "reactionSeq");
    bool moved = !older && seq && reactionSeqs_.count(conversationId) && reactionSeqs_.at(conversationId) != *seq;
    bool more = !older && catchUp && !nextIsNull(answer);
    bool hold = more && scrolledBack_.count(conversationId) > 0;
    std::optional<std::pair<std::optional<int64_t>, json::object>> window;
    if (!older && !catchUp) window = std::make_pair(beforeOf(query), answer);
    json::object used = answer;
    auto get = [&](std::string q) { return c_.hooks_.call("GET", messagesPath(conversationId) + q, std::nullopt); };
    std::string beforeLast = lastLoaded ? "?before=" + std::to_string(*lastLoaded + 1) : "";
    if (more && !hold) {
      Future<json::value> newest = get("");
      json::value page = co_await c_.life_.guard(newest);
      used = super_tab_read::superTabMap(page);
      window = std::make_pair(std::nullopt, used);
    } else if (!more && moved && lastLoaded && !anyNew && answerMessages && answerMessages->is_array() &&
               answerMessages->get_array().empty()) {
      Future<json::value> again = get(beforeLast);
      json::value page = co_await c_.life_.guard(again);
      used = super_tab_read::superTabMap(page);
      window = std::make_pair(*lastLoaded + 1, used);
    } else if (!more && moved && anyNew) {
      Future<json::value> newest = get("");
      json::value page = co_await c_.life_.guard(newest);
      json::object newestPage = super_tab_read::superTabMap(page);
      used = prefixed(answer, newestPage);
      window = std::make_pair(std::nullopt, std::move(newestPage));
    } else if (hold && moved && lastLoaded) {
      Future<json::value> again = get(beforeLast);
      json::value page = co_await c_.life_.guard(again);
      json::object before = super_tab_read::superTabMap(page);
      used = prefixed(answer, before);
      window = std::make_pair(*lastLoaded + 1, std::move(before));
    }
    if (!known() || (!older && replacementsNow() != replacedBefore)) co_return;
    if (older && olderPages_[conversationId] != cursor) {
      Future<void> again = runLoad(conversationId, true, std::nullopt);
      co_await c_.life_.guard(again);
      co_return;
    }
    std::vector<SuperTabMessage> parsed = pageMessages(used);
    for (const auto& m : parsed) {
      if (m.conversationId != conversationId) throw SuperTabFormatError("A different conversation was returned.");
    }
    bool replace = !older && (fresh || (more && !hold) || overSaved || c_.showingSavedView_);
    json::array rows;
    if (const json::value* list = used.if_contains("messages"); list && list->is_array()) rows = list->get_array();
    if (const json::value* threads = used.if_contains("threads")) c_.threads_->keepThreads(conversationId, *threads);
    std::optional<SuperTabMessage> latest = latestOwn(conversationId, parsed, replace);
    bool parsedHoldsLatest = latest && std::any_of(parsed.begin(), parsed.end(),
                                                   [&](const SuperTabMessage& m) { return m.id == latest->id; });
    bool selected = c_.local_.selectedId == conversationId;
    if (!older && latest && receiptOpenIn(*latest) && !parsed.empty() && !parsedHoldsLatest) {
      Future<json::value> receipt = get("?messageId=" + superTabPathSegment(latest->id));
      json::value page = co_await c_.life_.guard(receipt);
      if (!known()) co_return;
      std::vector<SuperTabMessage> receipts = pageMessages(super_tab_read::superTabMap(page));
      bool other = receipts.size() > 1 ||
                   (receipts.size() == 1 && (receipts[0].id != latest->id || receipts[0].conversationId != conversationId));
      if (other) throw SuperTabFormatError("A different message receipt was returned.");
      for (const auto& row : page.as_object().at("messages").as_array()) rows.push_back(row);
      for (auto& m : receipts) parsed.push_back(std::move(m));
      if (selected) c_.receipts_->receiptRead(latest->id);
    } else if (parsedHoldsLatest && selected) {
      c_.receipts_->receiptRead(latest->id);
    }
    std::map<std::string, SuperTabMessage> merged;
    const auto* loadedNow = loaded(conversationId);
    if (!replace && loadedNow) {
      for (const auto& m : *loadedNow) merged.insert_or_assign(m.id, m);
    }
    std::set<std::string> usedIds;
    for (auto& m : parsed) {
      usedIds.insert(m.id);
      merged.insert_or_assign(m.id, std::move(m));
    }
    if (window) {
      std::vector<SuperTabMessage> inWindow = pageMessages(window->second);
      bool open = nextIsNull(window->second);
      if (open || !inWindow.empty()) {
        std::set<std::string> windowIds;
        for (const auto& m : inWindow) windowIds.insert(m.id);
        const SuperTabMessage* lowest = nullptr;
        for (const auto& m : inWindow) {
          if (!lowest || orderedBefore(m, *lowest)) lowest = &m;
        }
        std::optional<int64_t> upper = window->first;
        std::erase_if(merged, [&](const auto& entry) {
          const SuperTabMessage& m = entry.second;
          if (windowIds.count(m.id) || usedIds.count(m.id)) return false;
          if (!open && orderedBefore(m, *lowest)) return false;
          return !upper || m.sequence < *upper;
        });
      }
    }
    std::vector<SuperTabMessage> next;
    next.reserve(merged.size());
    for (auto& [id, m] : merged) next.push_back(std::move(m));
    std::sort(next.begin(), next.end(), orderedBefore);
    size_t cut = 0;
    if (!older && !scrolledBack_.count(conversationId) && next.size() > kKept) cut = next.size() - kKept;
    if (auto mark = keptFrom_.find(conversationId); cut > 0 && mark != keptFrom_.end()) {
      auto first = std::find_if(next.begin(), next.end(),
                                [&](const SuperTabMessage& m) { return !orderedBefore(m, mark->second); });
      cut = std::min(cut, size_t(first - next.begin()));
    }
    next.erase(next.begin(), next.begin() + long(cut));
    bool hadKey = olderPages_.count(conversationId) > 0;
    bool firstLoad = !loadedNow || loadedNow->empty();
    if (older || replace || (firstLoad && !parsed.empty())) {
      SpeedMarks::messages(older ? "older" : "latest", requestMs, int64_t(parsed.size()), millis());
    }
    loaded_[conversationId] = std::make_shared<const std::vector<SuperTabMessage>>(std::move(next));
    const auto& now = *loaded_[conversationId];
    keepReadRows(conversationId, rows, replace);
    if (selected) ++viewRevision_;
    if (!older) awaitingNewest_.erase(conversationId);
    if (hold) {
      newerWaiting_.insert(conversationId);
      ++heldReads_[conversationId];
    } else if (!older && !held) {
      newerWaiting_.erase(conversationId);
      heldReads_.erase(conversationId);
    }
    c_.sender_->dropShownSends(conversationId);
    if (!older && seq) reactionSeqs_[conversationId] = *seq;
    if (!older && !held) {
      int64_t through = now.empty() ? 0 : now.back().sequence;
      if (!hold && lastOnService >= through) through = lastOnService;
      readThrough_[conversationId] = through;
    }
    if (older || replace || !hadKey) {
      const json::value* page = used.if_contains("next");
      olderPages_[conversationId] = SuperTabPage::read(page ? *page : json::value());
    }
    if (cut > 0) olderPages_[conversationId] = SuperTabPage{now.front().sequence, now.front().id};
    c_.changed();
  } catch (...) {
    std::exception_ptr error = std::current_exception();
    if (c_.disposed_) co_return;
    if (!older && !heldBehind(conversationId)) awaitingNewest_.erase(conversationId);
    c_.readFailure(error, false);
    if (codeIs(error, {"FORBIDDEN", "NOT_FOUND"})) {
      forget(conversationId);
      c_.refresh().ignore();
    }
    c_.changed();
  }
}

std::optional<SuperTabMessage> SuperTabMessages::latestOwn(const std::string& conversationId,
                                                          const std::vector<SuperTabMessage>& parsed,
                                                          bool replace) const {
  std::map<std::string, const SuperTabMessage*> byId;
  if (!replace) {
    if (const auto* list = loaded(conversationId)) {
      for (const auto& m : *list) byId[m.id] = &m;
    }
  }
  for (const auto& m : parsed) byId[m.id] = &m;
  const SuperTabMessage* best = nullptr;
  for (const auto& [id, m] : byId) {
    if (own(*m) && (!best || m->sequence > best->sequence)) best = m;
  }
  if (!best) return std::nullopt;
  return *best;
}

bool SuperTabMessages::receiptOpenIn(const SuperTabMessage& message) {
  return std::any_of(message.deliveries.begin(), message.deliveries.end(), [](const json::object& d) {
    auto status = super_tab_read::textIfText(d, "status");
    return status != "answered" && status != "cancelled" && status != "superseded";
  });
}

bool SuperTabMessages::heldBehind(const std::string& conversationId) const {
  const auto* list = loaded(conversationId);
  auto conversation = c_.snapshot_ ? c_.snapshot_->conversation(conversationId) : nullptr;
  if (!list || list->empty() || !conversation) return false;
  return list->back().sequence < conversation->lastMainSequence.value_or(conversation->lastMessageSequence);
}

Future<void> SuperTabMessages::showLatest(std::string conversationId, bool replace) {
  scrolledBack_.erase(conversationId);
  while (true) {
    auto running = reads_.find({conversationId, false});
    if (running == reads_.end()) break;
    Future<void> waiting = running->second;
    co_await c_.life_.guard(waiting);
  }
  if (c_.disposed_) co_return;
  if (replace || newerWaiting_.count(conversationId)) freshNext_.insert(conversationId);
  Future<void> reading = loadMessages(conversationId);
  co_await c_.life_.guard(reading);
}

const std::vector<SuperTabMessage>* SuperTabMessages::loaded(const std::string& conversationId) const {
  auto it = loaded_.find(conversationId);
  return it == loaded_.end() ? nullptr : it->second.get();
}

std::vector<SuperTabMessage> SuperTabMessages::messages(const std::string& conversationId) const {
  std::vector<SuperTabMessage> out;
  if (const auto* list = loaded(conversationId)) {
    std::copy_if(list->begin(), list->end(), std::back_inserter(out), listed);
  }
  return out;
}

bool SuperTabMessages::hasOlder(const std::string& conversationId) const {
  auto it = olderPages_.find(conversationId);
  return it != olderPages_.end() && it->second.has_value();
}

void SuperTabMessages::readingBack(const std::string& conversationId, bool on) {
  if (on) {
    scrolledBack_.insert(conversationId);
  } else {
    scrolledBack_.erase(conversationId);
  }
}

std::optional<std::string> SuperTabMessages::threadOf(const std::string& conversationId,
                                                      const std::optional<std::string>& messageId) const {
  if (!messageId) return std::nullopt;
  if (const auto* list = loaded(conversationId)) {
    for (const auto& m : *list) {
      if (m.id == *messageId) return m.thread;
    }
  }
  if (const SuperTabMessage* m = c_.threads_->findLoaded(*messageId)) return m->thread;
  return std::nullopt;
}

bool SuperTabMessages::replace(const std::string& conversationId, SuperTabMessage message) {
  auto list = loaded_.find(conversationId);
  if (list == loaded_.end()) return false;
  const auto& held = *list->second;
  for (size_t i = 0; i < held.size(); ++i) {
    const SuperTabMessage& m = held[i];
    if (m.id != message.id) continue;
    bool same = m.text == message.text && m.editedAt == message.editedAt && m.deletedAt == message.deletedAt &&
                m.deliveries == message.deliveries && m.reactions.size() == message.reactions.size();
    if (same) return false;
    auto next = std::make_shared<std::vector<SuperTabMessage>>(held);
    (*next)[i] = std::move(message);
    list->second = std::move(next);
    return true;
  }
  return false;
}

const SuperTabMessage& SuperTabMessages::keepFrom(const std::string& conversationId, const SuperTabMessage& message) {
  return keptFrom_.insert_or_assign(conversationId, message).first->second;
}

Future<bool> SuperTabMessages::select(std::string conversationId) {
  const int64_t turn = ++selectTurn_;
  if (c_.disposed_ || c_.takenAway_) co_return false;
  if (!c_.snapshot_ || !c_.snapshot_->conversation(conversationId)) {
    Future<bool> group = c_.groups_->loadGroup(conversationId);
    bool found = co_await c_.life_.guard(group);
    if (!found || turn != selectTurn_ || c_.disposed_ || c_.takenAway_ || !c_.snapshot_) co_return false;
  }
  auto conversation = c_.snapshot_->conversation(conversationId);
  if (!conversation) co_return false;
  std::string shown = c_.buddies_->shownFor(conversationId);
  if (shown == c_.local_.selectedId && !c_.local_.devicesSelected) co_return true;
  bool leads = std::any_of(c_.snapshot_->projects.begin(), c_.snapshot_->projects.end(),
                           [&](const auto& p) { return p.leadConversationId == shown; });
  if (auto target = c_.snapshot_->conversation(shown); target && !leads && !target->isBuddyChat()) {
    c_.groups_->loadDormant(target->projectId).ignore();
  }
  c_.local_.devicesSelected = false;
  c_.moveView(shown);
  if (loaded(shown)) {
    awaitingNewest_.insert(shown);
  } else {
    awaitingNewest_.erase(shown);
  }
  c_.threads_->pruneThreadFiles();
  ++viewRevision_;
  c_.saveSoon();
  c_.changed();
  loadMessages(shown).ignore();
  if (c_.threads_->currentThread()) c_.threads_->loadThread().ignore();
  co_return true;
}

std::optional<std::optional<SuperTabMessage>> SuperTabMessages::quoted(const std::string& conversationId,
                                                                      const std::string& messageId) {
  if (auto c = quoted_.find(conversationId); c != quoted_.end()) {
    if (auto m = c->second.find(messageId); m != c->second.end()) return m->second;
  }
  auto& tries = quoteTries_[conversationId];
  if (!tries.count(messageId)) {
    tries[messageId] = 0;
    c_.loop_.microtask([this, conversationId, messageId, alive = std::weak_ptr<bool>(c_.alive_)] {
      if (!alive.expired()) readQuoted(conversationId, messageId).ignore();
    });
  }
  return std::nullopt;
}

bool SuperTabMessages::quoteGaveUp(const std::string& conversationId, const std::string& messageId) const {
  auto c = quoteTries_.find(conversationId);
  if (c == quoteTries_.end()) return false;
  auto m = c->second.find(messageId);
  return m != c->second.end() && m->second >= kQuoteTries;
}

bool SuperTabMessages::quoteWanted(const std::string& conversationId, const std::string& messageId) const {
  if (c_.disposed_ || c_.takenAway_ || !c_.snapshot_ || !c_.snapshot_->conversation(conversationId)) return false;
  auto c = quoteTries_.find(conversationId);
  return c != quoteTries_.end() && c->second.count(messageId) > 0;
}

Future<void> SuperTabMessages::readQuoted(std::string conversationId, std::string messageId) {
  if (!quoteWanted(conversationId, messageId)) co_return;
  try {
    Future<json::value> asked = c_.hooks_.call(
        "GET", messagesPath(conversationId) + "?messageId=" + superTabPathSegment(messageId), std::nullopt);
    json::value answer = co_await c_.life_.guard(asked);
    if (!quoteWanted(conversationId, messageId)) co_return;
    std::vector<SuperTabMessage> rows = pageMessages(super_tab_read::superTabMap(answer));
    if (rows.size() > 1) co_return;
    for (const auto& m : rows) {
      if (m.id != messageId || m.conversationId != conversationId) co_return;
    }
    std::optional<SuperTabMessage> shown;
    for (auto& m : rows) {
      if (listed(m)) {
        shown = std::move(m);
        break;
      }
    }
    quoted_[conversationId][messageId] = std::move(shown);
    c_.changed();
  } catch (...) {
    quoteFailed(conversationId, messageId, std::current_exception());
  }
}

void SuperTabMessages::quoteFailed(const std::string& conversationId, const std::string& messageId,
                                   std::exception_ptr failure) {
  if (c_.disposed_) return;
  auto c = quoteTries_.find(conversationId);
  if (c == quoteTries_.end() || !c->second.count(messageId)) return;
  if (codeIs(failure, {"FORBIDDEN", "NOT_FOUND"})) {
    quoted_[conversationId][messageId] = std::nullopt;
    c_.changed();
    return;
  }
  int tries = ++c->second[messageId];
  if (tries >= kQuoteTries) return;
  std::pair<std::string, std::string> key{conversationId, messageId};
  quoteRetries_[key] = c_.life_.startTimer(kQuoteRetryStep * tries,
                                           [this, key] { readQuoted(key.first, key.second).ignore(); });
}

void SuperTabMessages::forget(const std::string& conversationId) {
  loaded_.erase(conversationId);
  quoted_.erase(conversationId);
  quoteTries_.erase(conversationId);
  std::erase_if(quoteRetries_, [&](const auto& entry) { return entry.first.first == conversationId; });
  stepsMerges_.erase(conversationId);
  taskShown_.erase(conversationId);
  olderPages_.erase(conversationId);
  scrolledBack_.erase(conversationId);
  freshNext_.erase(conversationId);
  reactionSeqs_.erase(conversationId);
  readThrough_.erase(conversationId);
  keptUnread_.erase(conversationId);
  newerWaiting_.erase(conversationId);
  heldReads_.erase(conversationId);
  awaitingNewest_.erase(conversationId);
  forgetKept(conversationId);
}

std::set<std::string> SuperTabMessages::heldConversations() const {
  std::set<std::string> out;
  for (const auto& [id, list] : loaded_) out.insert(id);
  for (const auto& [id, page] : olderPages_) out.insert(id);
  for (const auto& [id, merge] : stepsMerges_) out.insert(id);
  for (const auto& [id, tries] : quoteTries_) out.insert(id);
  return out;
}

void SuperTabMessages::clear() {
  loaded_.clear();
  quoted_.clear();
  quoteTries_.clear();
  quoteRetries_.clear();
  stepsMerges_.clear();
  taskShown_.clear();
  olderPages_.clear();
  scrolledBack_.clear();
  freshNext_.clear();
  reactionSeqs_.clear();
  readThrough_.clear();
  keptUnread_.clear();
  newerWaiting_.clear();
  heldReads_.clear();
  awaitingNewest_.clear();
  keptRows_.clear();
  keptOrder_.clear();
}

// ---- Read marks --------------------------------------------------------------

int64_t SuperTabMessages::readMark(const std::string& conversationId) const {
  auto local = c_.local_.readAt.find(conversationId);
  int64_t mark = local == c_.local_.readAt.end() ? 0 : local->second;
  if (c_.snapshot_) {
    if (auto s = c_.snapshot_->readMarks.find(conversationId); s != c_.snapshot_->readMarks.end()) {
      mark = std::max(mark, s->second);
    }
  }
  return std::max<int64_t>(mark, 0);
}

bool SuperTabMessages::own(const SuperTabMessage& m) const {
  return !m.fromAgent() && !m.fromTerminal() && m.authorId() == c_.accountId_;
}

bool SuperTabMessages::unread(const std::string& conversationId) const {
  auto conversation = c_.snapshot_ ? c_.snapshot_->conversation(conversationId) : nullptr;
  if (!conversation) return false;
  const auto* list = loaded(conversationId);
  bool behind = !list || list->empty() || list->back().sequence < conversation->lastMessageSequence;
  int64_t a = behind ? conversation->lastMainSequence.value_or(conversation->lastMessageSequence) : 0;
  int64_t b = 0;
  if (list) {
    for (auto it = list->rbegin(); it != list->rend(); ++it) {
      if (listed(*it) && it->inMainStream()) {
        b = it->sequence;
        break;
      }
    }
  }
  return readMark(conversationId) < std::max(a, b);
}

int64_t SuperTabMessages::unreadCount(const std::string& conversationId) const {
  if (!unread(conversationId)) return 0;
  int64_t mark = readMark(conversationId);
  int64_t n = 0;
  for (const auto& m : messages(conversationId)) {
    if (m.sequence > mark && m.inMainStream() && !own(m)) ++n;
  }
  return heldSinceRead(conversationId) ? n : std::max<int64_t>(n, 1);
}

bool SuperTabMessages::heldSinceRead(const std::string& conversationId) const {
  auto conversation = c_.snapshot_ ? c_.snapshot_->conversation(conversationId) : nullptr;
  const auto* list = loaded(conversationId);
  if (!conversation || !list || list->empty()) return false;
  return list->back().sequence >= conversation->lastMessageSequence &&
         (list->front().sequence <= readMark(conversationId) || !hasOlder(conversationId));
}

std::vector<std::string> SuperTabMessages::countedBuddyChats() const {
  std::vector<std::string> out;
  if (!c_.snapshot_) return out;
  if (c_.snapshot_->swarmBuddy) {
    if (auto chat = c_.buddies_->buddyChat("")) out.push_back(chat->id);
    return out;
  }
  for (const auto& project : c_.snapshot_->projects) {
    if (auto chat = c_.buddies_->buddyChat(project.id)) out.push_back(chat->id);
  }
  return out;
}

int64_t SuperTabMessages::buddyUnread() const {
  int64_t sum = 0;
  for (const auto& id : countedBuddyChats()) {
    if (c_.receipts_->notifyOf(id) != SuperTabNotify::muted) sum += unreadCount(id);
  }
  return sum;
}

bool SuperTabMessages::countable(const std::string& conversationId) const {
  if (!c_.snapshot_ || !c_.snapshot_->conversation(conversationId) || c_.local_.selectedId == conversationId) {
    return false;
  }
  return unread(conversationId) && unreadCount(conversationId) < kCountedUpTo && !heldSinceRead(conversationId);
}

void SuperTabMessages::readUnreadBuddyChats() {
  for (const auto& id : countedBuddyChats()) {
    if (!countable(id) || !countingBuddyChats_.insert(id).second) continue;
    Future<void> counting = countChat(id);
    counting.onComplete([this, id, alive = std::weak_ptr<bool>(c_.alive_)] {
      if (!alive.expired()) countingBuddyChats_.erase(id);
    });
  }
}

Future<void> SuperTabMessages::countChat(std::string conversationId) {
  while (!c_.disposed_ && countable(conversationId)) {
    const auto* list = loaded(conversationId);
    std::optional<std::pair<int64_t, int64_t>> before;
    if (list && !list->empty()) before = std::make_pair(list->front().sequence, list->back().sequence);
    bool newestMissing = !before || before->second < c_.snapshot_->conversation(conversationId)->lastMessageSequence;
    Future<void> reading = loadMessages(conversationId, !newestMissing, std::nullopt, true);
    co_await c_.life_.guard(reading);
    list = loaded(conversationId);
    std::optional<std::pair<int64_t, int64_t>> after;
    if (list && !list->empty()) after = std::make_pair(list->front().sequence, list->back().sequence);
    if (after == before) co_return;
  }
}

int64_t SuperTabMessages::loadedMessageSequence(const std::string& conversationId) const {
  const auto* list = loaded(conversationId);
  if (!list) return 0;
  auto conversation = c_.snapshot_->conversation(conversationId);
  bool mainOnly = conversation && conversation->lastMainSequence.has_value();
  for (auto it = list->rbegin(); it != list->rend(); ++it) {
    if (sourceKind(*it) == "update-request") continue;
    if (mainOnly && !it->inMainStream()) continue;
    return it->sequence;
  }
  return 0;
}

void SuperTabMessages::markRead(const std::string& conversationId, bool explicitly, std::optional<int64_t> through) {
  if (c_.disposed_ || c_.takenAway_ || !c_.snapshot_ || !c_.snapshot_->conversation(conversationId)) return;
  if (explicitly) {
    keptUnread_.erase(conversationId);
  } else if (keptUnread_.count(conversationId)) {
    return;
  }
  int64_t last = loadedMessageSequence(conversationId);
  int64_t mark = through ? std::min(*through, last) : last;
  if (const auto* list = loaded(conversationId)) {
    for (const auto& m : *list) {
      if (m.sequence <= mark || (m.threadReply() && !m.alsoInChat)) continue;
      if (listed(m) || m.sequence > last) break;
      mark = m.sequence;
    }
  }
  if (mark <= 0) return;
  c_.markConversationRead(conversationId, mark);
  int64_t& local = c_.local_.readAt[conversationId];
  if (local < mark) {
    local = mark;
    c_.saveSoon();
    c_.changed();
  }
}

Future<bool> SuperTabMessages::markUnread(std::string conversationId, SuperTabMessage message) {
  if (c_.disposed_ || c_.takenAway_ || !c_.snapshot_ || !c_.snapshot_->conversation(conversationId)) co_return false;
  if (message.threadReply() && !message.alsoInChat) co_return false;
  int64_t q = message.sequence;
  if (q <= 0) co_return false;
  if (q - 1 >= readMark(conversationId)) co_return true;
  std::optional<int64_t> before;
  if (auto p = c_.local_.readAt.find(conversationId); p != c_.local_.readAt.end()) before = p->second;
  std::optional<int64_t> service;
  if (auto r = c_.snapshot_->readMarks.find(conversationId); r != c_.snapshot_->readMarks.end()) service = r->second;
  if (c_.local_.selectedId == conversationId) keptUnread_.insert(conversationId);
  c_.local_.readAt[conversationId] = q - 1;
  if (c_.parts_) c_.parts_->lowerReadMark(conversationId, q - 1);
  c_.forgetConversationMark(conversationId);
  c_.saveSoon();
  c_.redraw();
  try {
    json::object body;
    body["sequence"] = q;
    Future<json::value> posted =
        c_.hooks_.call("POST", c_.path() + "/conversations/" + superTabPathSegment(conversationId) + "/unread",
                       std::move(body));
    json::value got = co_await c_.life_.guard(posted);
    json::object answer = superTabNoDataAnswer(got);
    if (auto lowered = super_tab_read::numberIfNumber(answer, "sequence"); lowered && c_.parts_) {
      c_.parts_->lowerReadMark(conversationId, *lowered);
      c_.redraw();
    }
    co_return true;
  } catch (...) {
    if (c_.disposed_) co_return false;
    keptUnread_.erase(conversationId);
    if (before) {
      c_.local_.readAt[conversationId] = *before;
    } else {
      c_.local_.readAt.erase(conversationId);
    }
    if (service && c_.parts_) c_.parts_->raiseReadMark(conversationId, *service);
    c_.saveSoon();
    c_.redraw();
  }
  co_return false;
}

std::shared_ptr<SuperTabMarkAll> SuperTabMessages::markAllRead() {
  if (c_.disposed_ || c_.takenAway_ || !c_.snapshot_) return nullptr;
  commitMarkAll();
  keptUnread_.clear();
  struct Marked {
    std::string id;
    std::optional<int64_t> before;
    int64_t target;
  };
  std::vector<Marked> marked;
  for (const auto& conversation : c_.snapshot_->conversations) {
    const std::string& id = conversation->id;
    if (conversation->dormant || c_.receipts_->notifyOf(id) == SuperTabNotify::muted || !unread(id)) continue;
    int64_t target = std::max(conversation->lastMainSequence.value_or(conversation->lastMessageSequence),
                              loadedMessageSequence(id));
    std::optional<int64_t> before;
    if (auto held = c_.local_.readAt.find(id); held != c_.local_.readAt.end()) before = held->second;
    c_.local_.readAt[id] = std::max(before.value_or(0), target);
    marked.push_back({id, before, target});
  }
  if (marked.empty()) return nullptr;
  std::optional<int64_t> epoch = c_.parts_ ? std::optional<int64_t>(c_.parts_->epoch()) : std::nullopt;
  auto handle = std::make_shared<SuperTabMarkAll>(int64_t(marked.size()), nullptr, nullptr);
  std::weak_ptr<SuperTabMarkAll> weak = handle;
  std::weak_ptr<bool> alive = c_.alive_;
  auto clear = [this, weak] {
    if (markAll_ && markAll_ == weak.lock()) markAll_.reset();
  };
  auto commit = [this, alive, clear, marked, epoch] {
    if (alive.expired()) return;
    clear();
    if (c_.disposed_ || c_.takenAway_) return;
    if ((c_.parts_ ? std::optional<int64_t>(c_.parts_->epoch()) : std::nullopt) != epoch) return;
    for (const auto& m : marked) c_.markConversationRead(m.id, m.target);
  };
  auto undo = [this, alive, clear, marked] {
    if (alive.expired()) return;
    clear();
    if (c_.disposed_) return;
    for (const auto& m : marked) {
      auto held = c_.local_.readAt.find(m.id);
      if (held == c_.local_.readAt.end() || held->second != m.target) continue;
      if (m.before) {
        held->second = *m.before;
      } else {
        c_.local_.readAt.erase(held);
      }
    }
    c_.saveSoon();
    c_.changed();
  };
  *handle = SuperTabMarkAll(int64_t(marked.size()), std::move(commit), std::move(undo));
  handle->setTimer(c_.life_.startTimer(SuperTabMarkAll::kUndoWindow, [weak] {
    if (auto h = weak.lock()) h->commit();
  }));
  markAll_ = handle;
  c_.saveSoon();
  c_.changed();
  return handle;
}

void SuperTabMessages::commitMarkAll() {
  if (auto pending = markAll_) pending->commit();
}

void SuperTabMessages::cancelMarkAll() {
  if (auto pending = markAll_) pending->cancel();
  markAll_.reset();
}

}  // namespace corvane
