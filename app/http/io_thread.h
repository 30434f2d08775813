// The one network I/O thread: an asio io_context run on its own thread.
// Sockets live on it; every completion is posted back to the UI loop, so
// application state stays on the UI thread.
//
//   IoThread& io = IoThread::shared();
//   boost::asio::post(io.context(), [] { ... });   // runs on the I/O thread
//
// Include only from .cpp files (it pulls in asio).
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <thread>

namespace corvane {

class IoThread {
 public:
  IoThread();
  ~IoThread();  // stops the context and joins the thread
  IoThread(const IoThread&) = delete;
  IoThread& operator=(const IoThread&) = delete;

  boost::asio::io_context& context() { return context_; }
  // The process's I/O thread, started on first use.
  static IoThread& shared();

 private:
  void halt();

  boost::asio::io_context context_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::thread thread_;
};

}  // namespace corvane
