#include "app/super_tabs/super_tab_transport.h"

#include <cmath>

#include "app/api/api_client.h"
#include "app/auth/bearer_auth_interceptor.h"
#include "app/core/text_pattern.h"
#include "app/super_tabs/super_tab_project_refusal.h"
#include "app/ws/ws_frame.h"

namespace corvane {

namespace json = boost::json;

namespace {

const TextPattern& swarmRoute() {
  static const TextPattern route(
      "^/api/super-tabs(?:|/list|/invitations|/deleted|/"
      "(?!(?:hosts|workspaces|grids|list|invitations|deleted|routing-policy|workspace-invitations)/)"
      "[A-Za-z0-9_-]+/(?:parts|changes|commands|mentions|decisions|leaderboard|scorecard|sharing|routing-policy|"
      "groups|groups/[A-Za-z0-9_-]+|join|join/preview|native|activity|activity/read|threads|inbox|proposals|"
      "reminders|personal-tasks|github/owners/[A-Za-z0-9_-]+|attachments/[A-Za-z0-9_-]+/voice|"
      "conversations/[A-Za-z0-9_-]+/(?:messages|catch-up|read|unread|notifications|"
      "threads/[A-Za-z0-9_-]+/(?:read|follow)|messages/[A-Za-z0-9_-]+/attachments/[A-Za-z0-9_-]+|"
      "messages/[A-Za-z0-9_-]+/reminder)|projects/[A-Za-z0-9_-]+/(?:github|github/approve|github/repository|"
      "instructions(?:/revisions(?:/[0-9]+)?)?|rules)|route-decisions/[A-Za-z0-9_-]+|"
      "machines/[A-Za-z0-9_-]+/removal(?:/v2)?))(?:\\?[A-Za-z0-9_=&%-]+)?$");
  return route;
}

SuperTabFailure invalidRequest() { return SuperTabFailure("INVALID_REQUEST", "Choose a Super Tab endpoint."); }

std::string textOr(const json::object& o, std::string_view key, std::string fallback) {
  const json::value* v = o.if_contains(key);
  if (v && v->is_string() && !v->get_string().empty()) return std::string(v->get_string());
  return fallback;
}

// The transport's failure for a failure of the HTTP client.
SuperTabFailure clientFailure(const HttpFailure& failure) {
  if (failure.cause()) {
    try {
      std::rethrow_exception(failure.cause());
    } catch (const SignInChanged&) {
      return SuperTabFailure("ACCOUNT_CHANGED", "The account changed.");
    } catch (...) {
    }
  }
  if (needsSignInAgain(std::make_exception_ptr(failure))) return SuperTabFailure("SIGNED_OUT", "Sign in to use Swarm.");
  return SuperTabFailure("NETWORK", "Could not reach Corvane. Check your connection.");
}

Future<json::value> sendHttp(SuperTabHttpCall send, std::string method, std::string path,
                             std::optional<json::object> body) {
  if (!superTabRouteAllowed(method, path)) throw invalidRequest();
  std::optional<json::value> payload;
  if (body) payload = json::value(std::move(*body));
  HttpResponse response;
  try {
    Future<HttpResponse> sent = send(std::move(method), std::move(path), std::move(payload));
    response = co_await sent;
  } catch (const SignInChanged&) {
    throw SuperTabFailure("ACCOUNT_CHANGED", "The account changed.");
  } catch (const HttpFailure& failure) {
    throw clientFailure(failure);
  }
  co_return superTabAnswer(response);
}

Future<json::value> sendDaemon(SuperTabDaemonRequest request, std::string method, std::string path,
                               std::optional<json::object> body) {
  if (!superTabRouteAllowed(method, path)) throw invalidRequest();
  json::object payload;
  payload["action"] = "backend";
  payload["method"] = method;
  payload["path"] = path;
  if (body) payload["body"] = std::move(*body);
  json::object reply;
  try {
    Future<json::object> sent = request("super_tabs", std::move(payload), kSuperTabRequestTimeout);
    reply = co_await sent;
  } catch (const WsRequestFailure& failure) {
    const json::value* status = failure.payload().if_contains("status");
    throw superTabRefusal(failure.error(), failure.detail(), status ? superTabStatusOf(*status) : 0);
  }
  if (std::optional<SuperTabFailure> refused = superTabRefusalIn(reply)) throw *refused;
  const json::value* value = reply.if_contains("value");
  co_return value ? *value : json::value();
}

}  // namespace

SuperTabFailure superTabRefusal(std::string code, const std::optional<std::string>& detail, int status) {
  return SuperTabFailure(std::move(code), detail.value_or("Could not reach this Swarm."), status);
}

std::optional<SuperTabFailure> superTabRefusalIn(const json::object& answer) {
  const json::value* error = answer.if_contains("error");
  if (!error || error->is_null()) return std::nullopt;
  const json::value* status = answer.if_contains("status");
  const json::value* detail = answer.if_contains("detail");
  return superTabRefusal(error->is_string() ? std::string(error->get_string()) : json::serialize(*error),
                         detail && detail->is_string() ? std::optional<std::string>(detail->get_string())
                                                       : std::nullopt,
                         status ? superTabStatusOf(*status) : 0);
}

int superTabStatusOf(const json::value& status) {
  if (status.is_int64()) return static_cast<int>(status.get_int64());
  if (status.is_uint64()) return static_cast<int>(status.get_uint64());
  if (status.is_double() && std::isfinite(status.get_double())) return static_cast<int>(std::trunc(status.get_double()));
  return 0;
}

bool superTabRouteAllowed(std::string_view method, std::string_view path) {
  if (method != "GET" && method != "POST") return false;
  return swarmRoute().matches(path);
}

json::value superTabAnswer(const HttpResponse& response) {
  int status = response.status;
  json::object body;
  {
    boost::system::error_code ec;
    json::value parsed = json::parse(response.body, ec);
    if (!ec && parsed.is_object()) body = std::move(parsed.get_object());
  }
  if (status == 426) throw SuperTabFailure("UPDATE_REQUIRED", "Update Corvane to keep using this Swarm.", 426);
  const json::value* success = body.if_contains("success");
  if (status >= 200 && status <= 299 && success && success->is_bool() && success->get_bool()) {
    const json::value* data = body.if_contains("data");
    return data ? *data : json::value();
  }
  const json::value* error = body.if_contains("error");
  const json::object& source = error && error->is_object() ? error->get_object() : body;
  throw SuperTabFailure(textOr(source, "code", "BACKEND_UNAVAILABLE"), textOr(source, "message", "Could not reach this Swarm."),
                        status);
}

SuperTabCall superTabHttpTransport(SuperTabHttpCall send) {
  return superTabWithProjectRefusal(
      [send = std::move(send)](std::string method, std::string path, std::optional<json::object> body) {
        return sendHttp(send, std::move(method), std::move(path), std::move(body));
      });
}

SuperTabCall superTabBackendTransport(std::function<ApiClient*()> apiClientOf) {
  return superTabHttpTransport(
      [apiClientOf = std::move(apiClientOf)](std::string method, std::string path, std::optional<json::value> body) {
        return apiClientOf()->superTabCall(std::move(method), std::move(path), std::move(body));
      });
}

SuperTabCall superTabDaemonTransport(SuperTabDaemonRequest request) {
  return superTabWithProjectRefusal(
      [request = std::move(request)](std::string method, std::string path, std::optional<json::object> body) {
        return sendDaemon(request, std::move(method), std::move(path), std::move(body));
      });
}

const SuperTabFailure* superTabFailureIn(std::exception_ptr error, std::optional<SuperTabFailure>& holder) {
  try {
    std::rethrow_exception(error);
  } catch (const SuperTabFailure& f) {
    holder = f;
    return &*holder;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace corvane
