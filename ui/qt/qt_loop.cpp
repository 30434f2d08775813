#include "ui/qt/qt_loop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <cmath>

namespace corvane::ui {

// Receives the wake-up events and owns the timer of the next due timer.
class QtLoop::Host final : public QObject, public HostedLoop::Host {
 public:
  static QEvent::Type wakeType() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
  }

  Host() {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { pumpLoop(); });
  }

  void attach(HostedLoop* loop) { loop_ = loop; }

  // Any thread: postEvent is thread-safe and takes ownership.
  void wakeSoon() override { QCoreApplication::postEvent(this, new QEvent(wakeType())); }

  void wakeAt(std::optional<MonoTime> due) override {
    if (!due) {
      timer_.stop();
      return;
    }
    Duration wait = *due - loop_->now();
    // Qt counts whole milliseconds; rounding up never fires a timer early.
    auto ms = std::chrono::duration_cast<std::chrono::microseconds>(wait).count();
    int delay = ms <= 0 ? 0 : int(std::min<int64_t>((ms + 999) / 1000, INT32_MAX));
    timer_.start(delay);
  }

  bool event(QEvent* e) override {
    if (e->type() != wakeType()) return QObject::event(e);
    pumpLoop();
    return true;
  }

 private:
  void pumpLoop() {
    if (loop_) loop_->pump();
  }
  HostedLoop* loop_ = nullptr;
  QTimer timer_;
};

QtLoop::QtLoop() : host_(std::make_unique<Host>()), loop_(std::make_unique<HostedLoop>(*host_)) {
  host_->attach(loop_.get());
}

QtLoop::~QtLoop() {
  // The loop goes first: destroying its queued work may still queue more.
  loop_.reset();
  host_.reset();
}

Loop& QtLoop::loop() { return *loop_; }

void QtLoop::runTask(const Task& fn) { loop_->runTask(fn); }

int QtLoop::run() { return QCoreApplication::exec(); }

void QtLoop::quit(int code) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), [code] { QCoreApplication::exit(code); },
                            Qt::QueuedConnection);
}

}  // namespace corvane::ui
