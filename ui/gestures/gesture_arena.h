// The gesture arena: every recognizer that saw a pointer go down competes
// for it; exactly one wins. A member may accept (wins at once when the
// arena is closed, else when it closes) or reject. When the pointer goes up
// the arena is swept: the first member still in wins, unless a member holds
// the arena open (a double tap waiting for its second tap) until release.
//
//   arena.add(pointer, this);  ...  arena.resolve(pointer, this, GestureDisposition::accepted);
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "ui/foundation/lifetime.h"

namespace corvane::ui {

enum class GestureDisposition { accepted, rejected };

class GestureArenaMember {
 public:
  virtual ~GestureArenaMember() = default;
  virtual void acceptGesture(int pointer) = 0;
  virtual void rejectGesture(int pointer) = 0;
};

class GestureArenaManager {
 public:
  void add(int pointer, GestureArenaMember* member);
  // No more members: a lone member wins (after the current task).
  void close(int pointer);
  void sweep(int pointer);
  void hold(int pointer);
  void release(int pointer);
  // Accepting wins the arena; rejecting leaves it (and it may then resolve).
  void resolve(int pointer, GestureArenaMember* member, GestureDisposition d);
  bool hasArena(int pointer) const { return arenas_.count(pointer) != 0; }

 private:
  struct Arena {
    std::vector<GestureArenaMember*> members;
    bool open = true;
    bool held = false;
    bool pendingSweep = false;
    GestureArenaMember* eagerWinner = nullptr;
  };
  void tryResolve(int pointer);
  void resolveInFavorOf(int pointer, GestureArenaMember* winner);
  std::map<int, Arena> arenas_;
  Lifetime lifetime_;
};

}  // namespace corvane::ui
