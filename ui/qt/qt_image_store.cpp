#include "ui/qt/qt_image_store.h"

namespace corvane::ui {

QtImageStore& QtImageStore::instance() {
  static QtImageStore store;
  return store;
}

ImageRef QtImageStore::add(const std::string& id, QImage image) {
  ImageRef ref{id, image.width(), image.height()};
  images_[id] = std::move(image);
  return ref;
}

const QImage* QtImageStore::find(const std::string& id) const {
  auto it = images_.find(id);
  return it == images_.end() ? nullptr : &it->second;
}

}  // namespace corvane::ui
