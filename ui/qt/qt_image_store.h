// Decoded images by the id an ImageRef names: what the Qt canvas draws.
// UI thread only.
//
//   ImageRef ref = QtImageStore::instance().add("avatar:42", decoded);
//   canvas.drawImageRect(ref, ...);
#pragma once

#include <QImage>

#include <string>
#include <unordered_map>

#include "ui/painting/canvas.h"

namespace corvane::ui {

class QtImageStore {
 public:
  static QtImageStore& instance();
  // Keeps `image` under `id` (replacing an earlier one) and returns its reference.
  ImageRef add(const std::string& id, QImage image);
  // Null when no image has that id.
  const QImage* find(const std::string& id) const;
  void remove(const std::string& id) { images_.erase(id); }

 private:
  std::unordered_map<std::string, QImage> images_;
};

}  // namespace corvane::ui
