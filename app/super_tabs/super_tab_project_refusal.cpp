#include "app/super_tabs/super_tab_project_refusal.h"

namespace corvane {

namespace json = boost::json;

namespace {

Future<json::value> callMappingProjectRefusal(SuperTabCall call, std::string method, std::string path,
                                              std::optional<json::object> body) {
  std::optional<json::object> sent = body;
  std::optional<SuperTabFailure> mapped;
  try {
    Future<json::value> answer = call(std::move(method), std::move(path), std::move(body));
    co_return co_await answer;
  } catch (const SuperTabFailure& failure) {
    mapped = superTabTooOldForProjects(sent, failure.code(), failure.message(), failure.status());
    if (!mapped) throw;
  }
  throw *mapped;
}

}  // namespace

std::optional<SuperTabFailure> superTabTooOldForProjects(const std::optional<json::object>& body,
                                                         const std::string& code, const std::string& message,
                                                         int status) {
  if (!body || code != "VALIDATION_ERROR") return std::nullopt;
  const json::value* command = body->if_contains("command");
  const json::value* type = command && command->is_object() ? command->get_object().if_contains("type") : nullptr;
  if (!type || !type->is_string() || type->get_string() != "project.create") return std::nullopt;
  if (message.find("command.type") == std::string::npos || message.find("discriminator") == std::string::npos) {
    return std::nullopt;
  }
  return SuperTabFailure("UPDATE_REQUIRED",
                         "The Swarm service needs an update before you can create a project. Your draft is saved.",
                         status, false);
}

SuperTabCall superTabWithProjectRefusal(SuperTabCall call) {
  return [call = std::move(call)](std::string method, std::string path, std::optional<json::object> body) {
    return callMappingProjectRefusal(call, std::move(method), std::move(path), std::move(body));
  };
}

}  // namespace corvane
