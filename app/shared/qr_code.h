// QR codes of texts: byte mode, error correction level M, the smallest
// version from 1 to 40 that holds the data, kept in a cache of the 4 most
// recently shown codes; and the view that draws one.
//
//   make<QrCodeView>({.data = joinLink, .size = 160, .semanticLabel = "Join code"})
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/painting/custom_painter.h"
#include "ui/widgets/framework.h"

namespace corvane {

// n × n modules, row by row; true is dark.
struct QrMatrix {
  int size = 0;
  std::vector<bool> modules;
  bool dark(int x, int y) const { return modules[size_t(y * size + x)]; }
};

// The code of `data` through the shared cache (generated on a miss).
std::shared_ptr<const QrMatrix> qrCodeFor(const std::string& data);
// How many codes have been generated so far (the cache's misses).
size_t qrCodesGenerated();

class QrCodeView final : public ui::StatelessView {
 public:
  struct Args {
    std::string data;
    double size = 160;
    std::string semanticLabel;
    ui::Key key{};
  };
  explicit QrCodeView(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

// White rounded frame, then every dark module as one un-anti-aliased path.
class QrPainter final : public ui::CustomPainter {
 public:
  QrPainter(std::string data, std::shared_ptr<const QrMatrix> code) : data_(std::move(data)), code_(std::move(code)) {}
  void paint(ui::Canvas& canvas, ui::Size size) override;
  bool shouldRepaint(const ui::CustomPainter& old) const override;
  // The module width for a square of `side`: side / (n + 8) rounded down to
  // half a pixel.
  static double moduleWidth(double side, int modules);

 private:
  std::string data_;
  std::shared_ptr<const QrMatrix> code_;
};

}  // namespace corvane
