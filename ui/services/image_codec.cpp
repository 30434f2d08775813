#include "ui/services/image_codec.h"

namespace corvane::ui {
namespace {
ImageCodec* installed = nullptr;
}

ImageCodec* installedImageCodec() { return installed; }
void installImageCodec(ImageCodec* codec) { installed = codec; }

}  // namespace corvane::ui
