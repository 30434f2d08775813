#include "app/api/api_replies.h"

#include "app/api/api_client.h"

namespace corvane::api_internal {

namespace json = boost::json;

Future<void> readSuccess(Future<HttpResponse> pending) {
  HttpResponse reply = co_await pending;
  unwrapApiResponse(reply);
}

Future<json::object> readCopyOfData(Future<HttpResponse> pending) {
  HttpResponse reply = co_await pending;
  json::value data = unwrapApiResponse(reply);
  if (const json::object* object = data.if_object()) co_return *object;
  throw ApiTypeError("the service answered data that is not an object");
}

std::optional<json::object> objectOrNone(const json::value& data) {
  if (const json::object* object = data.if_object()) return *object;
  return std::nullopt;
}

}  // namespace corvane::api_internal
