// A picture control: the image centred at its zoom when it fits, else scaled to fit with its
// aspect kept, on grey, with an optional translucent grid every 20 pixels and an optional
// inversion.
#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>
#include <optional>

class C_WndDrawPic : public QWidget {
public:
    explicit C_WndDrawPic(QWidget* parent = nullptr);

    // Replaces the image: null clears it (1); an image that failed to load is refused (0) and the
    // control shows none.
    int SetImage(const QImage* image);
    bool HasImage() const { return image_.has_value(); }
    // Kept within 1.0 to 5.0.
    void SetZoom(double zoom);
    double GetZoom() const { return zoom_; }
    void SetInvert(bool invert);
    void SetGrid(bool grid);
    // Whether one more zoom step in or out is possible.
    void GetZoomAbility(bool& canZoomIn, bool& canZoomOut) const;
    // The colour of a client pixel as the control draws it.
    QColor GetPixelColour(QPoint at) const;

    // Where the image is drawn in a client area of the size.
    static QRectF ImageRect(QSize image, QSize client, double zoom);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage Render() const;

    std::optional<QImage> image_;
    bool invert_ = false;
    bool grid_ = true;
    double zoom_ = 1.0;
};
