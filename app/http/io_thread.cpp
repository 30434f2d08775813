#include "app/http/io_thread.h"

#include <openssl/ssl.h>

#include <cstdlib>

namespace corvane {

namespace {
IoThread* gShared = nullptr;
}  // namespace

IoThread::IoThread() : work_(boost::asio::make_work_guard(context_)), thread_([this] { context_.run(); }) {}

IoThread::~IoThread() { halt(); }

void IoThread::halt() {
  work_.reset();
  context_.stop();
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // exit called on the I/O thread itself
    return;
  }
  thread_.join();
}

IoThread& IoThread::shared() {
  // Lives until exit, since sockets may outlive statics, but its thread
  // stops before TLS is torn down at exit: an exchange closing on it then
  // would touch freed library state.
  static IoThread* instance = [] {
    OPENSSL_init_ssl(0, nullptr);  // registers the library's exit clean-up first
    gShared = new IoThread();
    std::atexit([] { gShared->halt(); });
    return gShared;
  }();
  return *instance;
}

}  // namespace corvane
