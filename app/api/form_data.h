// A multipart/form-data body: text fields and files, in the order added.
//
//   FormData form;
//   form.addField("kind", "image");
//   form.addFile("file", "shot.png", "image/png", bytes);
//   FormData::Encoded e = form.encode();   // e.contentType names the boundary
//
// The boundary is chosen so that it occurs in no part.
#pragma once

#include <string>
#include <vector>

namespace corvane {

class FormData {
 public:
  struct Encoded {
    std::string contentType;  // multipart/form-data; boundary=...
    std::string body;
  };

  void addField(std::string name, std::string value);
  // Throws std::invalid_argument for a content type with a line break.
  void addFile(std::string name, std::string filename, std::string contentType, std::string bytes);
  Encoded encode() const;
  bool empty() const { return parts_.empty(); }

 private:
  struct Part {
    std::string name;
    bool isFile = false;
    std::string filename;
    std::string contentType;
    std::string bytes;
  };
  std::vector<Part> parts_;
};

}  // namespace corvane
