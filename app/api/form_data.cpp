#include "app/api/form_data.h"

#include <stdexcept>

namespace corvane {

namespace {

// Quotes, carriage returns and line feeds in a name would end the header
// early; they are escaped the way browsers escape them.
std::string quotedParam(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') {
      out += "%22";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

void FormData::addField(std::string name, std::string value) {
  parts_.push_back(Part{std::move(name), false, "", "", std::move(value)});
}

void FormData::addFile(std::string name, std::string filename, std::string contentType, std::string bytes) {
  if (contentType.find_first_of("\r\n") != std::string::npos) {
    throw std::invalid_argument("a form file's content type holds a line break");
  }
  parts_.push_back(Part{std::move(name), true, std::move(filename), std::move(contentType), std::move(bytes)});
}

FormData::Encoded FormData::encode() const {
  std::string boundary;
  for (int n = 0;; ++n) {
    boundary = "corvane-form-boundary-" + std::to_string(n);
    bool clash = false;
    for (const auto& p : parts_) {
      clash = clash || p.bytes.find(boundary) != std::string::npos || p.name.find(boundary) != std::string::npos ||
              p.filename.find(boundary) != std::string::npos;
    }
    if (!clash) break;
  }
  std::string body;
  for (const auto& p : parts_) {
    body += "--" + boundary + "\r\n";
    body += "content-disposition: form-data; name=" + quotedParam(p.name);
    if (p.isFile) {
      body += "; filename=" + quotedParam(p.filename) + "\r\n";
      body += "content-type: " + (p.contentType.empty() ? std::string("application/octet-stream") : p.contentType);
    }
    body += "\r\n\r\n";
    body += p.bytes;
    body += "\r\n";
  }
  body += "--" + boundary + "--\r\n";
  return Encoded{"multipart/form-data; boundary=" + boundary, std::move(body)};
}

}  // namespace corvane
