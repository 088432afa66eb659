// A tooltip of the program's own: a small top-most window with a thin border that appears beside
// the cursor once it has rested 100 ms on a tool (a control or a rectangle of the owner), may fade
// in, and goes again when the cursor leaves the tool or rests too long. Between tips the window is
// parked as a 1 × 1 window at (0, 10) rather than hidden. CustomToolTipPlain draws a text with an
// optional picture on light yellow.
//
// The owner passes its mouse moves to OnOwnerMouseMove. The tip belongs to its owner (a child
// window of it) and owns the tip data of its tools.
#pragma once

#include <QPixmap>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTimer;

class TipData {
public:
    virtual ~TipData() = default;
};

class TipDataPlain : public TipData {
public:
    // The picture is a file or a resource (":/..."); empty for none.
    explicit TipDataPlain(std::string text, std::string picture = {})
        : text(std::move(text)), picture(std::move(picture)) {}
    std::string text;
    std::string picture;
};

class CustomToolTip : public QWidget {
public:
    enum TimerId : int { kAutoHideTimer = 994, kFadeTimer = 995, kRestTimer = 996, kRestHideTimer = 997 };
    using CursorSource = std::function<QPoint()>;

    CustomToolTip(QWidget* owner, bool fade);
    ~CustomToolTip() override;
    CustomToolTip(const CustomToolTip&) = delete;
    CustomToolTip& operator=(const CustomToolTip&) = delete;

    // Takes the tip data; a tool for the same control (or an equal rectangle) is replaced. False
    // (the data deleted) without a control or data.
    bool AddTool(QWidget* control, TipData* data);
    bool AddTool(const QRect& ownerRect, TipData* data);
    void RemoveTool(QWidget* control);
    void RemoveTool(const QRect& ownerRect);
    void SetMaxTextWidth(int pixels) { maxTextWidth_ = pixels; }
    void SetRestHideSeconds(int seconds) { restHideTime_ = seconds * 1000; }

    void OnOwnerMouseMove();
    // One tick of a timer; the timers call it.
    void OnTimer(int id);
    bool IsTimerRunning(int id) const;

    int CurrentTool() const { return currentTool_; }
    bool IsTipShown() const { return shown_; }
    int ToolCount() const { return static_cast<int>(tools_.size()); }
    QSize TipSize() const { return tipSize_; }
    // Where the cursor is; the screen's cursor unless a test gives its own.
    void SetCursorSource(CursorSource source) { cursor_ = std::move(source); }

    // The tip's top-left corner beside the cursor, kept on the screen.
    static QPoint PlaceBesideCursor(QPoint cursor, QSize tip, QSize screen);

protected:
    struct Tool {
        std::unique_ptr<TipData> data;
        QWidget* control = nullptr;  // null for a rectangle tool
        QRect rect;                  // owner client coordinates
    };
    const Tool& ToolAt(int index) const { return tools_[static_cast<size_t>(index)]; }

    virtual void PrepareTip(int /*tool*/) {}
    virtual void RenderTip(int /*tool*/, double /*alpha*/) {}
    virtual void PaintTip(QPainter& /*painter*/) {}

    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

    QSize tipSize_{300, 100};
    int maxTextWidth_ = 300;

private:
    void ShowTip();
    void PlaceTip();
    void Park();
    QRect ToolScreenRect(int index) const;
    bool IsCursorOnTool() const;
    QPoint Cursor() const;
    QTimer* Timer(int id) const;
    void Start(int id, int interval);
    void Kill(int id);
    void RemoveAt(size_t index);

    QWidget* owner_;
    bool fade_;
    std::vector<Tool> tools_;
    int currentTool_ = -1;
    bool shown_ = false;
    bool firstShowPending_ = true;
    int outsideCount_ = 0;
    QPoint lastCursor_;
    int restHideTime_ = 0;
    bool restHidden_ = false;
    QPoint restPosition_;
    bool placeBesideTool_ = false;
    double alpha_ = 1.0;
    CursorSource cursor_;
    QTimer* timers_[4] = {};
};

class CustomToolTipPlain : public CustomToolTip {
public:
    using CustomToolTip::CustomToolTip;

    // Light yellow at alpha 1, white at 0; the text black at 1, dark grey at 0.
    static QColor BackgroundColour(double alpha);
    static QColor TextColour(double alpha);

protected:
    void PrepareTip(int tool) override;
    void RenderTip(int tool, double alpha) override;
    void PaintTip(QPainter& painter) override;

private:
    QFont TipFont() const;
    QPixmap ToolPicture(int tool) const;

    QPixmap rendered_;
    QSize pictureSize_;
};
