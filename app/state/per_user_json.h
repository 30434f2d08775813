// Per-user JSON objects in the shared state document, as the workspace
// chrome keeps them: keys end in the padded base64url of the user key, a
// missing, unreadable or malformed value reads as an empty object, and
// writes run one after another with their failures dropped.
//
//   std::string key = "toolbar.notices." + paddedBase64Url(userKey);
//   json::object o = co_await readStoredObject(store, key);
//   queueStoredWrite(saving, store, key, json::serialize(o));
#pragma once

#include <boost/json/object.hpp>
#include <string>

#include "app/core/corvane_file_store.h"
#include "ui/foundation/async.h"

namespace corvane {

std::string paddedBase64Url(const std::string& text);

// `store` may be null: an empty object.
Future<boost::json::object> readStoredObject(LocalKeyValueStore* store, std::string key);

// Nothing without a store.
void queueStoredWrite(SerialQueue& queue, LocalKeyValueStore* store, std::string key, std::string text);

}  // namespace corvane
