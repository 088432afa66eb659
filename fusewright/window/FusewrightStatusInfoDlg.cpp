/*
 * Keeps one text in two places, statusText_ and the text field, with UpdateData copying it in
 * either direction. BuildStatusHeader replaces the text, and ShowActionTimeReport appends the
 * decoded times to that header. RelayoutStatusPage decides from the agent's marks whether the text
 * field shares the width with a warning picture, which is painted in code to suit the rows that
 * are visible. FitToParent sizes the page first and then runs this layout, once the constructor
 * has set created_.
 */
#include "fusewright/window/FusewrightStatusInfoDlg.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <algorithm>

#include "engine/agent/FusewrightAgent.h"
#include "fusewright/controls/DialogUnits.h"
#include "fusewright/support/PageSupport.h"
#include "fusewright/support/ProgramLog.h"

namespace {

CFusewrightStatusInfoDlg* g_statusPage = nullptr;

constexpr int kPictureSide = CFusewrightStatusInfoDlg::kPictureSide;
// The space kept free around the notice and between it and the sign.
constexpr int kNoticeMargin = 8;

// The warning picture for a page that shows its top shownHeight rows: the notice at the bottom of
// that part, a warning sign in what is left above it.
QPixmap UnverifiedWarningPicture(int shownHeight) {
    QPixmap picture(kPictureSide, kPictureSide);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const CFusewrightStatusInfoDlg::WarningNotice notice =
        CFusewrightStatusInfoDlg::UnverifiedNotice(shownHeight);
    // The sign: a triangle as high as the room above the notice allows, centred.
    const int top = 12;
    // The sign keeps at least 40 rows even if the notice leaves less; the notice is painted later
    // and then lies over it.
    const int bottom = std::max(top + 40, notice.rect.top() - kNoticeMargin);
    // With a notice 60 high in a fully shown picture, the notice starts at 252 and the sign ends
    // at 244: height 232, half width 232 * 13 / 20 = 150, so it spans 10 to 310 of 320.
    const int half = (bottom - top) * 13 / 20;
    const int centre = kPictureSide / 2;
    QPainterPath sign;
    sign.moveTo(centre, top);
    sign.lineTo(centre + half, bottom);
    sign.lineTo(centre - half, bottom);
    sign.closeSubpath();
    painter.setPen(QPen(Qt::black, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(255, 204, 0));
    painter.drawPath(sign);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(std::max(12, (bottom - top) / 2));
    painter.setFont(font);
    painter.drawText(QRect(centre - half, top + (bottom - top) / 4, 2 * half, (bottom - top) * 3 / 4),
                     Qt::AlignCenter, QStringLiteral("!"));
    painter.setFont(notice.font);
    painter.setPen(QColor(192, 0, 0));
    painter.drawText(notice.rect, notice.flags, notice.text);
    return picture;
}

}  // namespace

CFusewrightStatusInfoDlg::CFusewrightStatusInfoDlg(QWidget* parent, C_FusewrightAgent* agent)
    : CResizeDlg(parent), agent_(agent) {
    g_statusPage = this;
    // A page lives inside its frame: a child window without a caption.
    setWindowFlags(Qt::Widget);
    QFont pageFont = font();
    pageFont.setPointSize(10);
    setFont(pageFont);
    resize(fusewright::DialogUnitsToPixels(this, 0, 0, 580, 159).size());

    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("id%1").arg(kStatusTextId));
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setGeometry(fusewright::DialogUnitsToPixels(this, 0, 0, 573, 152));
    text_->hide();

    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("id%1").arg(kWarningPictureId));
    picture_->setPixmap(UnverifiedWarningPicture(pictureShownHeight_));
    picture_->setScaledContents(true);
    picture_->setGeometry(fusewright::DialogUnitsToPixels(this, 427, 1, 142, 122));
    picture_->hide();

    // Set once both controls exist, because FitToParent leads to code that uses them without a
    // null test.
    created_ = true;
    BuildStatusHeader();
    for (const int id : {kStatusTextId, kWarningPictureId}) {
        AddControl(id,
                   fusewright::kAnchorTopLeft | fusewright::kAnchorGrowWidth | fusewright::kAnchorGrowHeight,
                   true, 0, 0, 10000, 10000);
    }
}

CFusewrightStatusInfoDlg::WarningNotice CFusewrightStatusInfoDlg::UnverifiedNotice(int shownHeight) {
    WarningNotice notice;
    notice.text = QStringLiteral("Unverified version\nDo not use for mass production");
    notice.font = QApplication::font();
    notice.font.setBold(true);
    notice.font.setPixelSize(22);
    notice.flags = Qt::AlignCenter | Qt::TextWordWrap;
    const QRect across(kNoticeMargin, 0, kPictureSide - 2 * kNoticeMargin, kPictureSide);
    const int height = QFontMetrics(notice.font).boundingRect(across, notice.flags, notice.text).height();
    // Keeps the rectangle inside the picture. For a notice 60 high, 150 shown rows give a bottom
    // of 142 and a top of 82; 30 rows are raised to 68, which puts the top at 0; 500 are cut to
    // 320, bottom 312. std::clamp needs height + 8 to be no more than 320.
    const int bottom = std::clamp(shownHeight, height + kNoticeMargin, kPictureSide) - kNoticeMargin;
    notice.rect = QRect(across.left(), bottom - height, across.width(), height);
    return notice;
}

CFusewrightStatusInfoDlg::~CFusewrightStatusInfoDlg() {
    if (g_statusPage == this) {
        g_statusPage = nullptr;
    }
}

CFusewrightStatusInfoDlg* CFusewrightStatusInfoDlg::Instance() {
    return g_statusPage;
}

// Without an agent nothing counts as unauthorized, so no warning picture shows; otherwise either
// mark is enough.
bool CFusewrightStatusInfoDlg::Unauthorized() const {
    return agent_ != nullptr &&
           (agent_->GetBodyUnauthorizedStatus() != 0 || agent_->GetUsingFirmwareUnauthorizedStatus() != 0);
}

bool CFusewrightStatusInfoDlg::OnlineMode() const {
    return agent_ != nullptr && agent_->GetOnlineModeEnable() != 0;
}

void CFusewrightStatusInfoDlg::UpdateData(bool fromControl) {
    if (fromControl) {
        statusText_ = fusewright::FromControlText(text_->toPlainText());
    } else {
        text_->setPlainText(fusewright::ToControlText(statusText_));
    }
}

// Replaces the whole text, so a timing report shown before goes with it, also when a relayout
// calls this.
int CFusewrightStatusInfoDlg::BuildStatusHeader() {
    UpdateData(true);
    if (agent_ != nullptr && agent_->GetBodyInfo() != nullptr && OnlineMode()) {
        statusText_ = Unauthorized() ? kOnlineHeaderUnauthorized : kOnlineHeader;
    } else {
        statusText_.clear();
    }
    UpdateData(false);
    return 1;
}

int CFusewrightStatusInfoDlg::ClearStatus() {
    fusewright::Log(2, "=> CFusewrightStatusInfoDlg::ClearStatus()");
    UpdateData(true);
    BuildStatusHeader();
    UpdateData(false);
    fusewright::Log(2, "<= CFusewrightStatusInfoDlg::ClearStatus()");
    return 1;
}

int CFusewrightStatusInfoDlg::RelayoutStatusPage() {
    BuildStatusHeader();
    const QWidget* parent = parentWidget();
    // The parent's size is used, not the page's own; without a parent the field's present
    // rectangle gives the measures.
    layoutRect_ = parent != nullptr ? QRect(QPoint(0, 0), parent->size()) : text_->geometry();
    const int width = layoutRect_.width();
    const int height = layoutRect_.height();
    if (!Unauthorized()) {
        picture_->hide();
        text_->setGeometry(0, 0, width - 10, height);
        text_->show();
    } else {
        // At a width of 800 the picture runs from 460 to 780 and the text field ends at 450,
        // leaving 10 between them.
        picture_->setGeometry(width - 340, 0, kPictureSide, kPictureSide);
        // The page shows the picture's top rows only: the notice is drawn inside them.
        const int shown = std::clamp(height, 0, kPictureSide);
        // Repaints only when the visible height changed; every height from 320 up gives the same
        // value.
        if (shown != pictureShownHeight_) {
            pictureShownHeight_ = shown;
            picture_->setPixmap(UnverifiedWarningPicture(shown));
        }
        picture_->show();
        text_->setGeometry(0, 0, width - 350, height);
        text_->show();
    }
    text_->setEnabled(OnlineMode());
    return 1;
}

int CFusewrightStatusInfoDlg::FitToParent() {
    if (parentWidget() != nullptr && created_) {
        setGeometry(0, 0, parentWidget()->width(), parentWidget()->height());
        update();
        RelayoutStatusPage();
    }
    return 1;
}

// The times stay in actionTimes_ for the report and for ActionTimes(). The qualifier is needed, as
// the bare name would find this method.
int CFusewrightStatusInfoDlg::DecodeTimeTags(const tagTimeTagInfo* record,
                                             const fusewright::ActionStepList& steps) {
    return fusewright::DecodeTimeTags(actionTimes_, record, steps);
}

int CFusewrightStatusInfoDlg::ShowActionTimeReport(const fusewright::ActionStepList& steps,
                                                   bool uploadSelected) {
    fusewright::Log(2, "=> CFusewrightStatusInfoDlg::ShowActionTimeReport(), bUploadSelected = %d",
                    uploadSelected ? 1 : 0);
    int result = 1;
    // OnlineMode() is false for a null agent, so the branches below may use agent_ untested.
    if (!OnlineMode()) {
        // Standalone downloads carry no timing.
    } else if (agent_->GetTimeTagInfo() == nullptr) {
        UpdateData(false);
        result = 0;
    } else {
        UpdateData(true);
        // Starts from the header, so times of an earlier download do not pile up.
        ClearStatus();
        result = DecodeTimeTags(agent_->GetTimeTagInfo(), steps);
        // Comes after decoding, which is given actionTimes_ to fill. Without a selected body the
        // header is empty and the report stands alone.
        statusText_ += fusewright::BuildActionTimeReport(actionTimes_, uploadSelected);
        UpdateData(false);
    }
    fusewright::Log(2, "<= CFusewrightStatusInfoDlg::ShowActionTimeReport(), i32RetVal = %d", result);
    return result;
}

// Close keys are accepted here and go no further, so neither the base class nor the frame acts on
// them.
void CFusewrightStatusInfoDlg::keyPressEvent(QKeyEvent* event) {
    if (fusewright::IsCloseKey(event)) {
        event->accept();
        return;
    }
    CResizeDlg::keyPressEvent(event);
}
