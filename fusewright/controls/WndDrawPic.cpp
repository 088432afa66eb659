/*
 * Composes the whole control in an offscreen buffer of its own size. Painting copies that buffer
 * to the screen and the pixel query reads from a fresh one, so both see the same colours.
 */
#include "fusewright/controls/WndDrawPic.h"

#include <QPainter>
#include <algorithm>

namespace {

bool Fits(QSize image, QSize client, double zoom) {
    return image.width() * zoom <= client.width() && image.height() * zoom <= client.height();
}

}  // namespace

C_WndDrawPic::C_WndDrawPic(QWidget* parent) : QWidget(parent) {}

int C_WndDrawPic::SetImage(const QImage* image) {
    int result = 1;
    if (image == nullptr) {
        image_.reset();
    } else if (image->isNull()) {
        image_.reset();
        result = 0;
    } else {
        image_ = *image;
    }
    update();
    return result;
}

void C_WndDrawPic::SetZoom(double zoom) {
    // Values inside the small tolerances pass unchanged: 5.0005 stays, 5.01 becomes 5.0 and 0.5
    // becomes 1.0.
    zoom_ = zoom > 5.001 ? 5.0 : zoom < 0.9999 ? 1.0 : zoom;
    update();
}

void C_WndDrawPic::SetInvert(bool invert) {
    invert_ = invert;
    update();
}

void C_WndDrawPic::SetGrid(bool grid) {
    grid_ = grid;
    update();
}

QRectF C_WndDrawPic::ImageRect(QSize image, QSize client, double zoom) {
    double w = image.width() * zoom;
    double h = image.height() * zoom;
    if (!Fits(image, client, zoom) && image.width() > 0 && image.height() > 0) {
        // The scale replaces the zoom: 400 by 100 in a 200 by 200 client gives min(0.5, 2) = 0.5,
        // so 200 by 50 drawn at (0, 75).
        const double scale =
            std::min(double(client.width()) / image.width(), double(client.height()) / image.height());
        w = image.width() * scale;
        h = image.height() * scale;
    }
    return QRectF((client.width() - w) / 2, (client.height() - h) / 2, w, h);
}

void C_WndDrawPic::GetZoomAbility(bool& canZoomIn, bool& canZoomOut) const {
    const QSize image = image_ ? image_->size() : QSize();
    // From zoom 3 the step to 4 is under the limit, from 4 the step to 5 is not. A step that no
    // longer fits is still offered while the present zoom fits. Without an image the size is -1 by
    // -1, which fits, so the limit alone decides.
    canZoomIn = zoom_ + 1 < 4.9 && (Fits(image, size(), zoom_ + 1) || Fits(image, size(), zoom_));
    canZoomOut = zoom_ - 1 >= 0.999;
}

QImage C_WndDrawPic::Render() const {
    QImage buffer(size(), QImage::Format_ARGB32);
    buffer.fill(QColor(128, 128, 128, 255));
    QPainter painter(&buffer);
    if (image_) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(ImageRect(image_->size(), size(), zoom_), *image_);
    }
    if (grid_) {
        // The pen has the grey of the background, so the lines show only over the image.
        painter.setPen(QPen(QColor(128, 128, 128, 0x66), 1));
        for (int x = 0; x < width(); x += 20) {
            painter.drawLine(x, 0, x, height());
        }
        for (int y = 0; y < height(); y += 20) {
            painter.drawLine(0, y, width(), y);
        }
    }
    painter.end();
    // Inverting comes after all drawing, so background and grid are inverted as well.
    if (invert_) {
        buffer.invertPixels();
    }
    return buffer;
}

QColor C_WndDrawPic::GetPixelColour(QPoint at) const {
    const QImage buffer = Render();
    return buffer.valid(at) ? buffer.pixelColor(at) : QColor();
}

void C_WndDrawPic::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, Render());
}
