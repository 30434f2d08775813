#include "app/super_tabs/super_tab_reminders.h"

#include <algorithm>
#include <array>

#include "app/super_tabs/super_tab_command.h"
#include "app/super_tabs/super_tab_controller.h"
#include "app/super_tabs/super_tab_read.h"

namespace corvane {

namespace json = boost::json;
using namespace super_tab_read;
using namespace std::chrono_literals;

SuperTabReminder SuperTabReminder::fromJson(const object& o) {
  SuperTabReminder r;
  r.id = requiredText(o, "id");
  r.conversationId = requiredText(o, "conversationId");
  r.conversationTitle = textIfText(o, "conversationTitle").value_or("");
  r.messageId = requiredText(o, "messageId");
  if (const value* seq = member(o, "messageSequence"); seq && !seq->is_number()) {
    throw SuperTabFormatError("Invalid Swarm response.");
  }
  if (const value* thread = member(o, "threadId"); thread && !thread->is_string()) {
    throw SuperTabFormatError("Invalid Swarm response.");
  }
  if (const value* author = member(o, "author")) {
    if (!author->is_object()) throw SuperTabFormatError("Invalid Swarm response.");
    r.name = textIfText(author->get_object(), "name");
  }
  r.text = textIfText(o, "text").value_or("");
  const value* due = member(o, "dueAt");
  std::optional<WallTime> at = due ? timeIfText(*due) : std::nullopt;
  if (!at) throw SuperTabFormatError("Missing Swarm dueAt.");
  r.dueAt = *at;
  return r;
}

std::string superTabReminderTime(WallTime at) {
  std::string text = superTabUtcText(at);
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
  int extra = static_cast<int>(((micros % 1000) + 1000) % 1000);
  if (extra == 0) return text;
  char digits[4];
  std::snprintf(digits, sizeof digits, "%03d", extra);
  text.insert(text.size() - 1, digits);
  return text;
}

std::string SuperTabReminder::key() const { return id + "@" + superTabReminderTime(dueAt); }

SuperTabReminders& SuperTabReminders::of(SuperTabController& owner) { return owner.companion<SuperTabReminders>(); }

SuperTabReminders::SuperTabReminders(SuperTabController& owner)
    : owner_(owner), createdAt_(owner.loop().clock().wallNow()), life_(owner.loop()) {}

SuperTabReminders::~SuperTabReminders() { life_.end(); }

void SuperTabReminders::started() {
  watch_ = life_.listen(owner_, [this] { check(); });
  owner_.addDisposeHook([this] { dispose(); });
  check();
}

void SuperTabReminders::dispose() {
  if (disposed_) return;
  disposed_ = true;
  timer_.cancel();
  life_.end();
  ChangeNotifier::dispose();
}

void SuperTabReminders::check() {
  if (disposed_ || owner_.takenAway()) return;
  auto snapshot = owner_.snapshot();
  if (!snapshot || !snapshot->remindersDigest) return;
  bool dueNow = next_ && owner_.loop().clock().wallNow() >= *next_;
  if (snapshot->remindersDigest == heldDigest_ && owner_.partsEpoch() == heldEpoch_ && !dueNow) return;
  heldDigest_ = snapshot->remindersDigest;
  heldEpoch_ = owner_.partsEpoch();
  load().ignore();
}

Future<void> SuperTabReminders::load() {
  if (disposed_) return readyVoid();
  return flight_.ask(life_, [this] { return readOnce(); }, [this] { return disposed_; });
}

Future<void> SuperTabReminders::readOnce() {
  next_.reset();
  json::object reply;
  try {
    Future<json::value> asked = owner_.call()("GET", owner_.path() + "/reminders", std::nullopt);
    json::value answer = co_await life_.guard(asked);
    reply = superTabMap(answer);
  } catch (const SuperTabFailure& f) {
    if (f.status() == 404) co_return;
    retry();
    co_return;
  } catch (const std::exception&) {
    retry();
    co_return;
  }
  if (disposed_) co_return;
  failures_ = 0;
  std::vector<SuperTabReminder> due;
  try {
    const value* list = reply.if_contains("due");
    if (list && !list->is_null()) due = readList(*list, SuperTabReminder::fromJson);
  } catch (const std::exception&) {
    // A malformed answer keeps the list held before, with no retry.
    co_return;
  }
  due_ = std::move(due);
  std::vector<SuperTabReminder> fresh;
  for (auto it = due_.rbegin(); it != due_.rend(); ++it) {
    if (announced_.insert(it->key()).second && it->dueAt >= createdAt_) fresh.push_back(*it);
  }
  for (const auto& r : fresh) {
    if (onDue) onDue(r);
  }
  const value* next = reply.if_contains("next");
  scheduleAt(next ? timeIfText(*next) : std::nullopt);
  notifyListeners();
}

void SuperTabReminders::scheduleAt(std::optional<WallTime> at) {
  timer_.cancel();
  next_ = at;
  if (!at) return;
  Duration wait = std::chrono::duration_cast<Duration>(*at - owner_.loop().clock().wallNow()) + 1s;
  if (*at <= owner_.loop().clock().wallNow()) wait = Duration::zero();
  timer_ = life_.startTimer(wait, [this] { load().ignore(); });
}

void SuperTabReminders::retry() {
  static constexpr std::array<Duration, 4> kRetries = {5s, 15s, 30s, 60s};
  Duration delay = kRetries[static_cast<size_t>(std::min(failures_, 3))];
  ++failures_;
  timer_.cancel();
  timer_ = life_.startTimer(delay, [this] {
    if (!disposed_ && !owner_.takenAway()) load().ignore();
  });
  if (failures_ >= 2) notifyListeners();
}

std::string SuperTabReminders::reminderPath(const std::string& conversationId, const std::string& messageId) const {
  return owner_.path() + "/conversations/" + superTabPathSegment(conversationId) + "/messages/" +
         superTabPathSegment(messageId) + "/reminder";
}

Future<bool> SuperTabReminders::set(SuperTabMessage message, WallTime at) {
  try {
    Future<json::value> posted = owner_.call()("POST", reminderPath(message.conversationId, message.id),
                                               json::object{{"at", superTabReminderTime(at)}});
    co_await life_.guard(posted);
  } catch (const std::exception&) {
    co_return false;
  }
  load().ignore();
  co_return true;
}

Future<void> SuperTabReminders::open(SuperTabReminder reminder) {
  auto kept = std::remove_if(due_.begin(), due_.end(), [&](const SuperTabReminder& r) { return r.id == reminder.id; });
  due_.erase(kept, due_.end());
  notifyListeners();
  try {
    Future<json::value> posted = owner_.call()("POST", reminderPath(reminder.conversationId, reminder.messageId),
                                               json::object{{"at", nullptr}});
    co_await life_.guard(posted);
  } catch (const std::exception&) {
    if (!disposed_) load().ignore();
  }
}

}  // namespace corvane
