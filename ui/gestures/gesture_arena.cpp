#include "ui/gestures/gesture_arena.h"

#include <algorithm>

#include "ui/foundation/loop.h"

namespace corvane::ui {

void GestureArenaManager::add(int pointer, GestureArenaMember* member) {
  auto& a = arenas_[pointer];
  if (std::find(a.members.begin(), a.members.end(), member) == a.members.end()) a.members.push_back(member);
}

void GestureArenaManager::close(int pointer) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  it->second.open = false;
  tryResolve(pointer);
}

void GestureArenaManager::sweep(int pointer) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  if (it->second.held) {
    it->second.pendingSweep = true;
    return;
  }
  auto members = std::move(it->second.members);
  arenas_.erase(it);
  if (members.empty()) return;
  members.front()->acceptGesture(pointer);
  for (size_t i = 1; i < members.size(); ++i) members[i]->rejectGesture(pointer);
}

void GestureArenaManager::hold(int pointer) {
  auto it = arenas_.find(pointer);
  if (it != arenas_.end()) it->second.held = true;
}

void GestureArenaManager::release(int pointer) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  it->second.held = false;
  if (it->second.pendingSweep) sweep(pointer);
}

void GestureArenaManager::resolve(int pointer, GestureArenaMember* member, GestureDisposition d) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  auto& a = it->second;
  auto pos = std::find(a.members.begin(), a.members.end(), member);
  if (pos == a.members.end()) return;
  if (d == GestureDisposition::rejected) {
    a.members.erase(pos);
    if (a.eagerWinner == member) a.eagerWinner = nullptr;
    member->rejectGesture(pointer);
    if (!a.open) tryResolve(pointer);
  } else if (a.open) {
    if (!a.eagerWinner) a.eagerWinner = member;
  } else {
    resolveInFavorOf(pointer, member);
  }
}

void GestureArenaManager::tryResolve(int pointer) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  auto& a = it->second;
  if (a.members.empty()) {
    arenas_.erase(it);
  } else if (a.eagerWinner) {
    resolveInFavorOf(pointer, a.eagerWinner);
  } else if (a.members.size() == 1) {
    // Later in this task more members may still leave or join; decide after it.
    Loop::current().post(lifetime_.guard([this, pointer] {
      auto again = arenas_.find(pointer);
      if (again == arenas_.end() || again->second.open || again->second.members.size() != 1) return;
      resolveInFavorOf(pointer, again->second.members.front());
    }));
  }
}

void GestureArenaManager::resolveInFavorOf(int pointer, GestureArenaMember* winner) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  auto members = std::move(it->second.members);
  arenas_.erase(it);
  for (auto* m : members)
    if (m != winner) m->rejectGesture(pointer);
  winner->acceptGesture(pointer);
}

}  // namespace corvane::ui
