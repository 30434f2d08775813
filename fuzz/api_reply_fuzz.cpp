// API reply unwrapping on hostile bodies: the data of an envelope whose
// `success` is true, or an ApiException carrying the status, nothing else.
#include "app/api/api_client.h"
#include "fuzz/fuzz_check.h"

using namespace corvane;
namespace json = boost::json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  HttpResponse response;
  response.status = 100 + (data[0] | data[1] << 8) % 500;
  response.headers = {{"content-type", data[0] & 1 ? "application/json; charset=utf-8" : "text/plain"}};
  response.body = std::string(fuzz::textOf(data + 2, size - 2));
  try {
    json::value v = unwrapApiResponse(response);
    json::error_code ec;
    json::value body = json::parse(response.body, ec);
    FUZZ_CHECK(!ec && body.is_object());
    const json::value* success = body.as_object().if_contains("success");
    FUZZ_CHECK(success && success->is_bool() && success->get_bool());
  } catch (const ApiException& e) {
    FUZZ_CHECK(e.statusCode() == response.status);
  }
  return 0;
}
