// One UI thread for our Loop and Qt's event loop: Qt's loop runs, and our
// tasks, microtasks and timers run inside it as one HostedLoop. Other
// threads' posts (postFromAnyThread, LoopPoster) wake Qt's loop.
//
//   QGuiApplication app(argc, argv);
//   QtLoop loop;                 // Loop::current() from here on
//   loop.run();                  // QGuiApplication::exec() until quit()
#pragma once

#include <memory>

#include "ui/foundation/hosted_loop.h"

namespace corvane::ui {

class QtLoop {
 public:
  // Needs the Qt application object to exist already.
  QtLoop();
  QtLoop(const QtLoop&) = delete;
  QtLoop& operator=(const QtLoop&) = delete;
  ~QtLoop();

  Loop& loop();
  // Runs `fn` as one task of our loop (Qt callbacks into the UI layer).
  void runTask(const Task& fn);
  // Runs Qt's event loop until quit(); returns its exit code.
  int run();
  // Any thread.
  void quit(int code = 0);

 private:
  class Host;
  std::unique_ptr<Host> host_;
  std::unique_ptr<HostedLoop> loop_;
};

}  // namespace corvane::ui
