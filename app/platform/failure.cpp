#include "app/platform/failure.h"

namespace corvane {

std::string describeException(std::exception_ptr e) {
  if (!e) return "";
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown error";
  }
}

std::string userTextOf(std::exception_ptr e) {
  if (!e) return "";
  try {
    std::rethrow_exception(e);
  } catch (const Failure& f) {
    return f.userText();
  } catch (...) {
    return describeException(std::current_exception());
  }
}

bool isTransient(std::exception_ptr e) {
  if (!e) return false;
  try {
    std::rethrow_exception(e);
  } catch (const Failure& f) {
    return f.transient();
  } catch (...) {
    return false;
  }
}

}  // namespace corvane
