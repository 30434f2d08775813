#include "app/http/io_thread.h"

namespace corvane {

IoThread::IoThread() : work_(boost::asio::make_work_guard(context_)), thread_([this] { context_.run(); }) {}

IoThread::~IoThread() {
  work_.reset();
  context_.stop();
  if (thread_.joinable()) thread_.join();
}

IoThread& IoThread::shared() {
  static IoThread* instance = new IoThread();  // lives until exit; sockets may outlive statics
  return *instance;
}

}  // namespace corvane
