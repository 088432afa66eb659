/*
 * Runs one tip window as a small state machine on four timers, fed by the owner's mouse moves. A
 * move restarts the rest timer, and its tick leads to ShowTip, which picks the tool under the
 * cursor and then needs a fixed order: PrepareTip sets the size, RenderTip draws with it, PlaceTip
 * positions the window. The other timers fade the tip in and take it away. They share
 * currentTool_, the index into tools_, which is -1 while no tool has the tip. CustomToolTipPlain
 * fills in the drawing steps with an off-screen pixmap that paint events only copy.
 */
#include "fusewright/controls/CustomToolTip.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "platform/qt/Pictures.h"

namespace {

// The order matches timers_: Timer looks up the position of an id here and returns the QTimer at
// that position.
constexpr int kTimerIds[] = {CustomToolTip::kAutoHideTimer, CustomToolTip::kFadeTimer,
                             CustomToolTip::kRestTimer, CustomToolTip::kRestHideTimer};
// A fade draws on eleven ticks, alpha 0 to about 1 in steps of 0.1, and the twelfth tick stops the
// timer, so full colour is reached after about 0.6 s.
constexpr int kFadeInterval = 55;
constexpr double kFadeStep = 0.1;

QSize ScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->size() : QSize(1024, 768);
}

}  // namespace

CustomToolTip::CustomToolTip(QWidget* owner, bool fade)
    : QWidget(owner,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      owner_(owner),
      fade_(fade) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Qt then leaves the background alone before a paint, so the drawing itself has to cover the
    // whole window.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves would reach mouseMoveEvent only while a mouse button is held.
    setMouseTracking(true);
    for (int i = 0; i < 4; ++i) {
        timers_[i] = new QTimer(this);
        const int id = kTimerIds[i];
        connect(timers_[i], &QTimer::timeout, this, [this, id] { OnTimer(id); });
    }
    cursor_ = [] { return QCursor::pos(); };
    setGeometry(0, 0, 0, 0);
}

CustomToolTip::~CustomToolTip() = default;

QTimer* CustomToolTip::Timer(int id) const {
    for (int i = 0; i < 4; ++i) {
        if (kTimerIds[i] == id) {
            return timers_[i];
        }
    }
    return nullptr;
}

// Starting a running timer begins its interval anew. Start and Kill need one of the four ids in
// kTimerIds; IsTimerRunning answers false for others.
void CustomToolTip::Start(int id, int interval) {
    Timer(id)->start(interval);
}

void CustomToolTip::Kill(int id) {
    Timer(id)->stop();
}

bool CustomToolTip::IsTimerRunning(int id) const {
    const QTimer* timer = Timer(id);
    return timer != nullptr && timer->isActive();
}

QPoint CustomToolTip::Cursor() const {
    return cursor_();
}

// Keeps currentTool_ on the same tool when the indexes shift: with tool 3 current, removing tool 1
// makes it 2. If the current tool itself goes, the index becomes -1 and the auto-hide ticks then
// park the window.
void CustomToolTip::RemoveAt(size_t index) {
    if (currentTool_ == static_cast<int>(index)) {
        currentTool_ = -1;
    } else if (currentTool_ > static_cast<int>(index)) {
        --currentTool_;
    }
    tools_.erase(tools_.begin() + static_cast<std::ptrdiff_t>(index));
}

bool CustomToolTip::AddTool(QWidget* control, TipData* data) {
    // Takes ownership before the checks, so the early return frees the data too.
    std::unique_ptr<TipData> owned(data);
    if (control == nullptr || data == nullptr) {
        return false;
    }
    // A replaced tool moves to the end of the list, which matters where tools overlap, since
    // ShowTip takes the first match.
    RemoveTool(control);
    tools_.push_back({std::move(owned), control, QRect()});
    return true;
}

bool CustomToolTip::AddTool(const QRect& ownerRect, TipData* data) {
    std::unique_ptr<TipData> owned(data);
    if (data == nullptr) {
        return false;
    }
    RemoveTool(ownerRect);
    tools_.push_back({std::move(owned), nullptr, ownerRect});
    return true;
}

void CustomToolTip::RemoveTool(QWidget* control) {
    for (size_t i = 0; i < tools_.size(); ++i) {
        if (tools_[i].control == control) {
            RemoveAt(i);
            return;
        }
    }
}

void CustomToolTip::RemoveTool(const QRect& ownerRect) {
    for (size_t i = 0; i < tools_.size(); ++i) {
        // Control tools carry a default QRect, so the null test keeps them from matching an empty
        // rectangle.
        if (tools_[i].control == nullptr && tools_[i].rect == ownerRect) {
            RemoveAt(i);
            return;
        }
    }
}

void CustomToolTip::OnOwnerMouseMove() {
    lastCursor_ = Cursor();
    if (firstShowPending_) {
        Park();
        show();
        firstShowPending_ = false;
    }
    // Each move pushes the tick back, so it comes only after 100 ms without a further move.
    Start(kRestTimer, 100);
}

// Computed afresh on each call, so the area follows the owner or control when it moves. The index
// must be valid; IsCursorOnTool rules out -1 first.
QRect CustomToolTip::ToolScreenRect(int index) const {
    const Tool& tool = tools_[static_cast<size_t>(index)];
    if (tool.control != nullptr) {
        return QRect(tool.control->mapToGlobal(QPoint(0, 0)), tool.control->size());
    }
    return QRect(owner_->mapToGlobal(tool.rect.topLeft()), tool.rect.size());
}

bool CustomToolTip::IsCursorOnTool() const {
    return currentTool_ >= 0 && ToolScreenRect(currentTool_).contains(Cursor());
}

void CustomToolTip::Park() {
    setGeometry(0, 10, 1, 1);
}

void CustomToolTip::ShowTip() {
    restHidden_ = false;
    int found = -1;
    for (int i = 0; i < ToolCount(); ++i) {
        if (ToolScreenRect(i).contains(lastCursor_)) {
            found = i;
            break;
        }
    }
    // Over no tool, or still over the current one, nothing is touched: a tip that is up keeps its
    // fade and timers, and the auto-hide ticks decide when it goes.
    if (found < 0 || found == currentTool_) {
        return;
    }
    alpha_ = fade_ ? 0.0 : 1.0;
    currentTool_ = found;
    PrepareTip(found);
    RenderTip(found, alpha_);
    PlaceTip();
    update();
    if (fade_) {
        Start(kFadeTimer, kFadeInterval);
    }
    Start(kAutoHideTimer, 1100);
    shown_ = true;
    outsideCount_ = 0;
    Kill(kRestHideTimer);
    // A rest time of 0 leaves this timer off, so the tip may stay as long as the cursor is on the
    // tool.
    if (restHideTime_ != 0) {
        Start(kRestHideTimer, restHideTime_);
        restPosition_ = lastCursor_;
    }
}

// Prefers right and below, and flips a side that lacks room. On a 1024 × 768 screen, a 300 × 100
// tip for a cursor at (800, 700) would reach 1115 across and 820 down, so it goes to (485, 585).
QPoint CustomToolTip::PlaceBesideCursor(QPoint cursor, QSize tip, QSize screen) {
    const int w = tip.width();
    const int h = tip.height();
    int x = cursor.x() + w + 15 >= screen.width() ? cursor.x() - w - 15 : cursor.x() + 15;
    int y = cursor.y() + h + 20 < screen.height() ? cursor.y() + 15 : cursor.y() - h - 15;
    x = std::max(0, x);
    if (x + w > screen.width()) {
        x = screen.width() - w;
    }
    y = std::max(0, y);
    if (y + h > screen.height()) {
        y = screen.height() - h;
    }
    return {x, y};
}

void CustomToolTip::PlaceTip() {
    if (currentTool_ < 0 || (tipSize_.width() < 1 && tipSize_.height() < 1)) {
        Park();
        return;
    }
    const QSize screen = ScreenSize();
    QPoint at;
    if (!placeBesideTool_) {
        at = PlaceBesideCursor(lastCursor_, tipSize_, screen);
    } else {
        const QRect tool = ToolScreenRect(currentTool_);
        const int w = tipSize_.width();
        const int h = tipSize_.height();
        int x = tool.center().x() > screen.width() / 2 ? tool.right() + 1 - w - 20 : tool.left() + 20;
        int y = tool.bottom() + 1 + h + 10 < screen.height() ? tool.bottom() + 1 + 2 : tool.top() - h - 2;
        x = std::clamp(x, 0, std::max(0, screen.width() - w));
        y = std::clamp(y, 0, std::max(0, screen.height() - h));
        at = {x, y};
    }
    setGeometry(QRect(at, tipSize_));
}

void CustomToolTip::OnTimer(int id) {
    switch (id) {
        case kRestTimer:
            Kill(kRestTimer);
            // The cursor can leave without the owner receiving a move, so it is compared again.
            // After a rest-hide, the tip stays away while the cursor is still at restPosition_.
            if (Cursor() == lastCursor_ && (!restHidden_ || Cursor() != restPosition_)) {
                ShowTip();
            }
            break;
        case kFadeTimer:
            if (alpha_ <= 1.0) {
                RenderTip(currentTool_, alpha_);
                update();
                alpha_ += kFadeStep;
            } else {
                Kill(kFadeTimer);
            }
            break;
        // Ticks every 1100 ms. The first tick off the tool only counts, the second in a row parks
        // the window, and the third stops the timer; coming back to the tool before the second
        // resets the count.
        case kAutoHideTimer:
            if (IsCursorOnTool()) {
                outsideCount_ = 0;
            } else if (outsideCount_ == 0) {
                outsideCount_ = 1;
            } else if (outsideCount_ == 1) {
                shown_ = false;
                currentTool_ = -1;
                Kill(kFadeTimer);
                Kill(kRestHideTimer);
                Park();
                outsideCount_ = 2;
            } else {
                Kill(kAutoHideTimer);
                Kill(kFadeTimer);
                Kill(kRestHideTimer);
                currentTool_ = -1;
                Park();
            }
            break;
        // Hides only if the cursor has the same position as at the previous tick; otherwise the
        // new position is stored and the wait starts over. A tip can thus stay up to nearly twice
        // the rest time after the last move.
        case kRestHideTimer:
            if (Cursor() == restPosition_) {
                Kill(kRestHideTimer);
                Kill(kAutoHideTimer);
                Kill(kFadeTimer);
                currentTool_ = -1;
                shown_ = false;
                outsideCount_ = 0;
                restHidden_ = true;
                Park();
            } else {
                restPosition_ = Cursor();
            }
            break;
        default:
            break;
    }
}

void CustomToolTip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintTip(painter);
    painter.setPen(palette().color(QPalette::WindowText));
    // A one-pixel pen draws the right and bottom lines just outside the given size, so the
    // rectangle is one smaller to keep the border in the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Moves over the tip itself. Once the cursor is off the tool the tip goes at once, without waiting
// for the auto-hide ticks.
void CustomToolTip::mouseMoveEvent(QMouseEvent* event) {
    if (!IsCursorOnTool()) {
        Kill(kAutoHideTimer);
        Kill(kFadeTimer);
        Kill(kRestHideTimer);
        shown_ = false;
        currentTool_ = -1;
        outsideCount_ = 0;
        Park();
    }
    QWidget::mouseMoveEvent(event);
}

// Only blue changes: 255 at alpha 0, 231 at 0.5 and 207 at 1.
QColor CustomToolTipPlain::BackgroundColour(double alpha) {
    return QColor(255, 254, static_cast<int>(255 - 48 * alpha));
}

QColor CustomToolTipPlain::TextColour(double alpha) {
    const int g = static_cast<int>((1 - alpha) * 64);
    return QColor(g, g, g);
}

QFont CustomToolTipPlain::TipFont() const {
    QFont tipFont(QStringLiteral("Sans Serif"));
    tipFont.setStyleHint(QFont::SansSerif);
    tipFont.setPixelSize(16);
    tipFont.setWeight(QFont::Normal);
    return tipFont;
}

QPixmap CustomToolTipPlain::ToolPicture(int tool) const {
    const auto* data = dynamic_cast<const TipDataPlain*>(ToolAt(tool).data.get());
    if (data == nullptr || data->picture.empty()) {
        return {};
    }
    return QPixmap::fromImage(platform::qt::LoadPicture(data->picture));
}

// Text 100 × 20 with a 32 × 32 picture gives 109 × 29 for the text, then height max(29, 38) = 38
// and width 109 + 32 + 4 = 145. maxTextWidth_ limits the text alone; the picture's width is added
// to it. Data of another type counts as empty text.
void CustomToolTipPlain::PrepareTip(int tool) {
    const auto* data = dynamic_cast<const TipDataPlain*>(ToolAt(tool).data.get());
    const QString text = data != nullptr ? QString::fromStdString(data->text) : QString();
    const QFontMetrics metrics(TipFont());
    const QRect bounds =
        text.isEmpty() ? QRect()
                       : metrics.boundingRect(QRect(0, 0, maxTextWidth_, 100000), Qt::TextWordWrap, text);
    tipSize_ = QSize(bounds.width() + 9, bounds.height() + 9);
    const QPixmap picture = ToolPicture(tool);
    pictureSize_ = picture.isNull() ? QSize(0, 0) : picture.size();
    if (!picture.isNull()) {
        tipSize_.setHeight(std::max(tipSize_.height(), pictureSize_.height() + 6));
        tipSize_.setWidth(tipSize_.width() + pictureSize_.width() + 4);
    }
}

void CustomToolTipPlain::RenderTip(int tool, double alpha) {
    // A fade tick can still arrive after the current tool was removed, with -1 as the index.
    if (tool < 0) {
        return;
    }
    rendered_ = QPixmap(tipSize_);
    rendered_.fill(BackgroundColour(alpha));
    QPainter painter(&rendered_);
    const QPixmap picture = ToolPicture(tool);
    if (!picture.isNull()) {
        painter.drawPixmap(2, 2, picture);
    }
    const auto* data = dynamic_cast<const TipDataPlain*>(ToolAt(tool).data.get());
    if (data != nullptr) {
        painter.setFont(TipFont());
        painter.setPen(TextColour(alpha));
        // Uses pictureSize_ and tipSize_ as PrepareTip left them, so that must have run for the
        // same tool.
        const QRect area(QPoint(pictureSize_.width() + 7, 3),
                         QPoint(tipSize_.width() - 6, tipSize_.height() - 6));
        painter.drawText(area, Qt::TextWordWrap, QString::fromStdString(data->text));
    }
}

void CustomToolTipPlain::PaintTip(QPainter& painter) {
    if (!rendered_.isNull()) {
        painter.drawPixmap(0, 0, rendered_);
    }
}
