#include "app/state/per_user_json.h"

#include <algorithm>
#include <boost/json.hpp>

#include "app/e2ee/base64.h"
#include "app/e2ee/bytes.h"

namespace corvane {

namespace json = boost::json;

std::string paddedBase64Url(const std::string& text) {
  std::string encoded = base64Encode(bytesOf(text));
  std::replace(encoded.begin(), encoded.end(), '+', '-');
  std::replace(encoded.begin(), encoded.end(), '/', '_');
  return encoded;
}

Future<json::object> readStoredObject(LocalKeyValueStore* store, std::string key) {
  if (!store) co_return json::object();
  try {
    auto reading = store->read(std::move(key));
    std::optional<std::string> text = co_await reading;
    if (!text) co_return json::object();
    json::value v = json::parse(*text);
    if (v.is_object()) co_return v.as_object();
  } catch (const std::exception&) {
  }
  co_return json::object();
}

void queueStoredWrite(SerialQueue& queue, LocalKeyValueStore* store, std::string key, std::string text) {
  if (!store) return;
  queue
      .run([store, key = std::move(key), text = std::move(text)]() -> Future<void> {
        try {
          auto writing = store->write(key, text);
          co_await writing;
        } catch (const std::exception&) {
        }
      })
      .ignore();
}

}  // namespace corvane
