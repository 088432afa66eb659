/*
 * Keeps one row of data for each hub and port and paints it as port label, progress bar and
 * status. Callers set the listed and present flags, then SyncRows turns them into tree items,
 * whose user data points to the row. Status reports pass through a queue and a posted event to
 * reach the list's own thread. Failures of writers that went away are kept by serial and shown
 * when the writer returns. m_Lock guards the rows; methods that hold it call others that take it
 * again, so it has to be recursive.
 */
#include "fusewright_mp/DeviceListCtrl.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/base/AsciiCase.h"
#include "platform/base/HappensBefore.h"

namespace {

// The event that wakes the list for queued status reports.
const QEvent::Type kQueuedStatusEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

constexpr int kImageSize = 24;

QPixmap MakeImage(bool writer) {
    QPixmap pixmap(kImageSize, kImageSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(80, 80, 80));
    painter.setBrush(writer ? QColor(46, 139, 87) : QColor(190, 190, 190));
    painter.drawRoundedRect(QRect(3, 5, 18, 14), 2, 2);
    painter.fillRect(QRect(9, 19, 6, 3), QColor(80, 80, 80));
    return pixmap;
}

// Leaves one place of kSerialTextSize for a terminating zero. The shortened text is what serials
// are later compared with.
std::string Clip(const std::string& text) {
    return text.substr(0, CDeviceListCtrl::kSerialTextSize - 1);
}

}  // namespace

// Paints every cell through the list's own row drawing: each cell draws the whole row clipped to
// itself, so a cell repainted alone (after a scroll, say) shows its part of the row.
class CDeviceListCtrl::RowDelegate final : public QStyledItemDelegate {
public:
    explicit RowDelegate(CDeviceListCtrl* list) : QStyledItemDelegate(list), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The row pointer is stored in column 0 alone, so the other columns look it up through
        // their sibling.
        const auto* row = static_cast<const S_QVUSBDeviceListInfo*>(
            index.siblingAtColumn(0).data(Qt::UserRole).value<void*>());
        if (row == nullptr) {
            return;
        }
        painter->save();
        // Intersecting keeps the clip the view has already set, so drawing the whole row cannot
        // spill into neighbouring cells.
        painter->setClipRect(option.rect, Qt::IntersectClip);
        list_->DrawRow(*painter, list_->RowRect(option.rect.top(), option.rect.height()), *row,
                       index.column() == 0 && (option.state & QStyle::State_HasFocus) != 0);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(list_->RowHeight());
        return size;
    }

private:
    CDeviceListCtrl* list_;
};

CDeviceListCtrl::CDeviceListCtrl(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("id1150"));
    setColumnCount(3);
    setHeaderLabels({QString(), QString(), QString()});
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    // The delegate has the list as its parent and is deleted with it; its pointer back to the list
    // stays valid that long.
    setItemDelegate(new RowDelegate(this));
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    header()->setStretchLastSection(false);
    header()->setMinimumSectionSize(1);
    setColumnWidth(0, kPortColumnWidth);
    setColumnWidth(1, kBarColumnWidth);
    FitStatusColumn();
    // Index 0 is the grey picture of an empty port and index 1 the green one of a writer.
    // GetItemImage returns the same numbers.
    m_pImages[0] = new QPixmap(MakeImage(false));
    m_pImages[1] = new QPixmap(MakeImage(true));
    // A scroll bar that comes or goes changes the height that shows the whole row.
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { FitOneRow(); });
}

CDeviceListCtrl::~CDeviceListCtrl() {
    clear();  // the items before the rows they point to
    m_Rows.clear();
    delete m_pImages[0];
    delete m_pImages[1];
}

// Returns the place in m_Rows, which is not the item's place in the tree, or -1 for an unknown
// port. A busy row keeps its state, so listing the writers again does not wipe out a run's
// progress or result. The serial is set before ShowKeptFailure, which looks failures up by it.
int CDeviceListCtrl::UpdateRowByPort(const std::string& text, uint16_t hub, uint16_t port) {
    std::lock_guard<C_QVCriSection> lock(m_Lock);
    for (size_t i = 0; i < m_Rows.size(); ++i) {
        S_QVUSBDeviceListInfo& row = *m_Rows[i];
        if (row.wHubNumber == hub && row.wPortNumber == port) {
            row.szDeviceText = Clip(text);
            row.bPresent = 1;
            if (row.dwRowState != kRowBusy) {
                row.dwRowState = kRowReady;
                ShowKeptFailure(row);
            }
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A known port is updated and the caller's hint comes back unchanged; a new port is appended and
// its index in m_Rows returned. The tree does not change until SyncRows.
int CDeviceListCtrl::AddOrUpdateWriterRow(int indexHint, const S_QVUSBDeviceListInfo& key) {
    std::lock_guard<C_QVCriSection> lock(m_Lock);
    if (UpdateRowByPort(key.szDeviceText, key.wHubNumber, key.wPortNumber) >= 0) {
        return indexHint;
    }
    auto row = std::make_unique<S_QVUSBDeviceListInfo>();
    row->szDeviceText = Clip(key.szDeviceText);
    row->wHubNumber = key.wHubNumber;
    row->wPortNumber = key.wPortNumber;
    row->dwRowState = kRowReady;
    row->bPresent = 1;
    ShowKeptFailure(*row);
    m_Rows.push_back(std::move(row));
    return static_cast<int>(m_Rows.size() - 1);
}

// Takes no lock itself; SetRowListed holds it around this call and around AddEmptyRow. Returns 0
// when no row has this port.
int CDeviceListCtrl::SetListedByPort(uint16_t hub, uint16_t port, bool listed) {
    for (auto& row : m_Rows) {
        if (row->wHubNumber == hub && row->wPortNumber == port) {
            row->bListed = listed ? 1 : 0;
            return 1;
        }
    }
    return 0;
}

void CDeviceListCtrl::AddEmptyRow(uint16_t hub, uint16_t port) {
    auto row = std::make_unique<S_QVUSBDeviceListInfo>();
    row->wHubNumber = hub;
    row->wPortNumber = port;
    row->bListed = 1;
    m_Rows.push_back(std::move(row));
}

void CDeviceListCtrl::SetRowListed(uint16_t hub, uint16_t port, bool listed) {
    std::lock_guard<C_QVCriSection> lock(m_Lock);
    // A row is added just for a port that is to be listed. Taking an unknown port off the list has
    // nothing to do.
    if (SetListedByPort(hub, port, listed) == 0 && listed) {
        AddEmptyRow(hub, port);
    }
}

void CDeviceListCtrl::ClearListedFlags() {
    std::lock_guard<C_QVCriSection> lock(m_Lock);
    for (auto& row : m_Rows) {
        row->bListed = 0;
    }
}

// Changes the flags and nothing on the screen. Rows not marked present again before the next
// SyncRows are emptied by it.
void CDeviceListCtrl::ClearPresentFlags() {
    std::lock_guard<C_QVCriSection> lock(m_Lock);
    for (auto& row : m_Rows) {
        row->bPresent = 0;
    }
}

int CDeviceListCtrl::GetListedByPort(uint16_t hub, uint16_t port) const {
    std::lock_guard<C_QVCriSection> lock(m_Lock);
    for (const auto& row : m_Rows) {
        if (row->wHubNumber == hub && row->wPortNumber == port) {
            return row->bListed != 0 ? 1 : 0;
        }
    }
    // A port without a row counts as listed.
    return 1;
}

int CDeviceListCtrl::GetItemImage(int item) const {
    std::lock_guard<C_QVCriSection> lock(m_Lock);
    const QTreeWidgetItem* entry = topLevelItem(item);
    if (entry == nullptr) {
        return -1;
    }
    const auto* row = static_cast<const S_QVUSBDeviceListInfo*>(entry->data(0, Qt::UserRole).value<void*>());
    return row->dwRowState == kRowEmpty ? 0 : 1;
}

// The callback runs with the lock held, so it blocks other users of the rows while it works. The
// row must not be kept after the callback returns, because SyncRows and RemoveAllRows delete rows.
// The result is false, and nothing is called, for a missing item, an empty callback or a row whose
// writer is not present.
bool CDeviceListCtrl::CallForPresentRow(int item, const std::function<void(S_QVUSBDeviceListInfo&)>& call) {
    std::lock_guard<C_QVCriSection> lock(m_Lock);
    const QTreeWidgetItem* entry = topLevelItem(item);
    if (entry == nullptr || !call) {
        return false;
    }
    auto* row = static_cast<S_QVUSBDeviceListInfo*>(entry->data(0, Qt::UserRole).value<void*>());
    if (row->bPresent == 0) {
        return false;
    }
    call(*row);
    return true;
}

// The count is the one made by the last SyncRows; flags changed since then do not show in it.
int CDeviceListCtrl::GetPresentCount() const {
    std::lock_guard<C_QVCriSection> lock(m_Lock);
    return m_i32PresentCount;
}

void CDeviceListCtrl::RemoveAllRows() {
    std::lock_guard<C_QVCriSection> lock(m_Lock);
    if (topLevelItemCount() == 0 && m_Rows.empty()) {
        return;
    }
    clear();
    m_Rows.clear();
    viewport()->update();
}

// Compares addresses, not contents, and returns null for a row that has no item in the tree.
QTreeWidgetItem* CDeviceListCtrl::FindItemByRow(const S_QVUSBDeviceListInfo* row) const {
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        if (item->data(0, Qt::UserRole).value<void*>() == row) {
            return item;
        }
    }
    return nullptr;
}

// Keeps the tree sorted by hub and port whatever the order of m_Rows: the item goes in front of
// the first one that sorts after it. With ports 1 and 3 of a hub shown, port 2 is inserted at
// position 1.
void CDeviceListCtrl::InsertRowItem(S_QVUSBDeviceListInfo* row) {
    auto* item = new QTreeWidgetItem;
    item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(row)));
    int position = 0;
    while (position < topLevelItemCount()) {
        const auto* other =
            static_cast<const S_QVUSBDeviceListInfo*>(topLevelItem(position)->data(0, Qt::UserRole).value<void*>());
        if (CompareRowsByPort(*other, *row) > 0) {
            break;
        }
        ++position;
    }
    insertTopLevelItem(position, item);
}

// The update spans the whole width of the viewport, so port, bar and status are painted together.
// A row without an item is skipped.
void CDeviceListCtrl::RedrawRow(const S_QVUSBDeviceListInfo* row) {
    if (QTreeWidgetItem* item = FindItemByRow(row)) {
        const QRect cell = visualItemRect(item);
        viewport()->update(QRect(0, cell.top(), viewport()->width(), cell.height()));
    }
}

// Brings the tree in line with the flags. Rows that are listed and shown are refreshed, listed
// ones not yet shown get an item, and shown ones no longer listed lose both item and data. A row
// that is neither listed nor shown is left as it is.
int CDeviceListCtrl::SyncRows() {
    std::lock_guard<C_QVCriSection> lock(m_Lock);
    m_i32PresentCount = 0;
    size_t i = 0;
    while (i < m_Rows.size()) {
        S_QVUSBDeviceListInfo* row = m_Rows[i].get();
        if (row->bListed && row->bShown) {
            if (row->bPresent) {
                // A busy row keeps its progress and colour as long as its writer is present.
                if (row->dwRowState != kRowBusy) {
                    row->dwRowState = kRowReady;
                    row->dwColorState = fusewright_mp::kColorBlack;
                }
                ++m_i32PresentCount;
            } else {
                // An absent writer empties its row even if it was busy, so a failure shown there
                // is lost unless KeepRowFailure was called before.
                row->dwRowState = kRowEmpty;
                row->dwColorState = fusewright_mp::kColorBlack;
                row->szDeviceText.clear();
            }
            RedrawRow(row);
        } else if (row->bListed) {
            row->bShown = 1;
            InsertRowItem(row);
            if (row->bPresent) {
                ++m_i32PresentCount;
            }
            RedrawRow(row);
        } else if (row->bShown) {
            delete FindItemByRow(row);  // the item goes before its row
            m_Rows.erase(m_Rows.begin() + static_cast<std::ptrdiff_t>(i));
            // Erasing moves the next row to index i, so i must not be advanced, or that row would
            // be skipped.
            continue;
        }
        ++i;
    }
    return 1;
}

// Besides searching, this marks the row found as present. The pointer returned belongs to m_Rows,
// so the caller has to hold the lock while using it.
S_QVUSBDeviceListInfo* CDeviceListCtrl::FindRowBySerial(const std::string& identification) {
    std::lock_guard<C_QVCriSection> lock(m_Lock);
    for (auto& row : m_Rows) {
        if (base::EqualNoCase(row->szDeviceText, identification)) {
            row->bPresent = 1;
            return row.get();
        }
    }
    return nullptr;
}

// Returns 0 when no row has this serial. In that case a red report is kept for later and reports
// of other colours are dropped.
int CDeviceListCtrl::UpdateRowStatus(const std::string& identification, const S_ProgressInfo& progress,
                                     const std::string& text, uint32_t color) {
    std::lock_guard<C_QVCriSection> lock(m_Lock);
    S_QVUSBDeviceListInfo* row = FindRowBySerial(identification);
    if (row == nullptr) {
        // The writer went before its run's failure arrived: its row shows it when it returns.
        if (color == fusewright_mp::kColorRed && !identification.empty()) {
            KeepFailure(identification, {progress, text, color});
        }
        return 0;
    }
    // A report that reaches its row replaces an older failure, which would otherwise come back at
    // the next plugging.
    ForgetFailure(identification);
    // An empty row ignores the report, yet the result is still 1 because the row was found.
    if (row->dwRowState != kRowEmpty) {
        row->dwRowState = kRowBusy;
        row->tProgress = progress;
        row->strStatusText = text;
        row->dwColorState = color;
        RedrawRow(row);
    }
    return 1;
}

// Copies a failure shown in a busy red row to the kept ones. It has to run before the SyncRows
// that empties the row of the writer that went.
void CDeviceListCtrl::KeepRowFailure(const std::string& identification) {
    std::lock_guard<C_QVCriSection> lock(m_Lock);
    for (const auto& row : m_Rows) {
        if (row->dwRowState == kRowBusy && row->dwColorState == fusewright_mp::kColorRed &&
            base::EqualNoCase(row->szDeviceText, identification)) {
            KeepFailure(identification, {row->tProgress, row->strStatusText, row->dwColorState});
            return;
        }
    }
}

void CDeviceListCtrl::KeepFailure(const std::string& identification, const QueuedStatus& status) {
    // The older entry is dropped first, so at most one failure is kept for a serial.
    ForgetFailure(identification);
    m_KeptFailures.push_back({identification, status});
}

void CDeviceListCtrl::ForgetFailure(const std::string& identification) {
    std::erase_if(m_KeptFailures, [&](const KeptFailure& kept) {
        return base::EqualNoCase(kept.identification, identification);
    });
}

// Puts a kept failure back into the row of the same serial. The row is set busy because that is
// the state in which the status text and bar of a run are shown. The entry stays kept, so it also
// survives another unplugging; UpdateRowStatus drops it with the next report. Rows without a
// serial are left alone.
void CDeviceListCtrl::ShowKeptFailure(S_QVUSBDeviceListInfo& row) {
    for (const KeptFailure& kept : m_KeptFailures) {
        if (!row.szDeviceText.empty() && base::EqualNoCase(kept.identification, row.szDeviceText)) {
            row.dwRowState = kRowBusy;
            row.tProgress = kept.status.progress;
            row.strStatusText = kept.status.text;
            row.dwColorState = kept.status.color;
            return;
        }
    }
}

// The target is read when the queue is applied, not when a report is queued. It is set without the
// lock, so this belongs on the thread that handles the list's events.
void CDeviceListCtrl::SetStatusTarget(const std::string& identification) {
    m_strStatusTarget = identification;
}

// Can be called from a thread other than the list's own, as it touches the queue under the lock
// and leaves the row to the event handler. An event is posted only when the queue was empty: three
// reports queued before the list wakes cost one event and are applied together.
void CDeviceListCtrl::QueueRowStatus(const S_ProgressInfo& progress, const std::string& text, uint32_t color) {
    bool wake = false;
    {
        std::lock_guard<C_QVCriSection> lock(m_Lock);
        wake = m_Queued.empty();
        m_Queued.push_back({progress, text, color});
    }
    if (wake) {
        auto* event = new QEvent(kQueuedStatusEvent);
        // Pairs with TakeOver in event(). It must come before postEvent, which takes ownership of
        // the event and may let the other thread delete it at once.
        base::HandOff(event);
        QCoreApplication::postEvent(this, event);
    }
}

void CDeviceListCtrl::ApplyQueuedStatus() {
    std::deque<QueuedStatus> reports;
    {
        std::lock_guard<C_QVCriSection> lock(m_Lock);
        // Swapping keeps the lock short and leaves the queue empty, so a report that arrives while
        // these are applied posts an event of its own.
        reports.swap(m_Queued);
    }
    for (const QueuedStatus& report : reports) {
        UpdateRowStatus(m_strStatusTarget, report.progress, report.text, report.color);
    }
}

bool CDeviceListCtrl::event(QEvent* event) {
    base::TakeOver(event);
    if (event->type() == kQueuedStatusEvent) {
        ApplyQueuedStatus();
        return true;
    }
    return QTreeWidget::event(event);
}

// Returns copies, which stay valid after the lock is released and the rows change.
std::vector<S_QVUSBDeviceListInfo> CDeviceListCtrl::Rows() const {
    std::lock_guard<C_QVCriSection> lock(m_Lock);
    std::vector<S_QVUSBDeviceListInfo> rows;
    for (const auto& row : m_Rows) {
        rows.push_back(*row);
    }
    return rows;
}

namespace {

std::string PortText(const S_QVUSBDeviceListInfo& row) {
    char text[64];
    std::snprintf(text, sizeof text, "[Hub %d][Port %d]:", row.wHubNumber, row.wPortNumber);
    return text;
}

// Empty rows have no text, busy rows show the text of the run, and ready rows show their serial.
std::string StatusText(const S_QVUSBDeviceListInfo& row) {
    if (row.dwRowState == CDeviceListCtrl::kRowEmpty) {
        return std::string();
    }
    if (row.dwRowState == CDeviceListCtrl::kRowBusy) {
        return row.strStatusText;
    }
    return CDeviceListCtrl::ReadyText(row.szDeviceText);
}

}  // namespace

CDeviceListCtrl::ItemTexts CDeviceListCtrl::ItemAt(int item) const {
    ItemTexts texts;
    const QTreeWidgetItem* entry = topLevelItem(item);
    if (entry == nullptr) {
        return texts;
    }
    const auto* row = static_cast<const S_QVUSBDeviceListInfo*>(entry->data(0, Qt::UserRole).value<void*>());
    texts.port = PortText(*row);
    if (row->dwRowState == kRowBusy) {
        // The rectangle is arbitrary: the percentage text taken from the layout depends on the
        // progress alone.
        texts.progress = LayoutProgressBar(QRect(0, 0, 140, 28), row->tProgress).text;
    }
    texts.status = StatusText(*row);
    texts.color = row->dwColorState;
    return texts;
}

QColor CDeviceListCtrl::GetStatusColor(uint32_t color) {
    switch (color) {
    case fusewright_mp::kColorRed: return QColor(255, 48, 48);
    case fusewright_mp::kColorGreen: return QColor(46, 139, 87);
    default: return QColor(0, 0, 0);
    }
}

int CDeviceListCtrl::CompareRowsByPort(const S_QVUSBDeviceListInfo& first, const S_QVUSBDeviceListInfo& second) {
    // Hub and port form one number, with the hub in the upper 16 bits: hub 1 port 3 gives 65539
    // and sorts before hub 2 port 1 with 131073. The largest pair still fits 32 bits. Equal keys
    // give -1, not 0.
    const uint32_t a = uint32_t{first.wHubNumber} * 65536 + first.wPortNumber;
    const uint32_t b = uint32_t{second.wHubNumber} * 65536 + second.wPortNumber;
    return b < a ? 1 : -1;
}

// For a column of 140 by 28 at (0, 0) the frame is 106 by 12 at (2, 8) and its inside 102 by 8. A
// position of 50 out of 200 then fills 25 pixels, as 25.5 is cut down, and the text is "25%".
// Positions beyond the total count as full.
CDeviceListCtrl::ProgressBarLayout CDeviceListCtrl::LayoutProgressBar(const QRect& column,
                                                                      const S_ProgressInfo& progress) {
    ProgressBarLayout layout;
    // A total of 0 never comes from the program; it draws an empty bar rather than dividing by it.
    const double ratio =
        progress.dwTotal == 0 ? 0.0 : std::min(1.0, static_cast<double>(progress.dwPosition) / progress.dwTotal);
    const int height = 12;
    layout.frame = QRect(column.left() + 2, column.top() + (column.height() - height) / 2,
                         std::max(0, column.width() - 34), height);
    const QRect inner = layout.frame.adjusted(2, 2, -2, -2);
    layout.fill = QRect(inner.left(), inner.top(), static_cast<int>(inner.width() * ratio), inner.height());
    // The second bar lies inside the first and is thinner. A second total of 0 means there is
    // none, and secondFill stays empty, which DrawRow checks.
    if (progress.dwSecondTotal != 0) {
        const double second =
            std::min(1.0, static_cast<double>(progress.dwSecondPosition) / progress.dwSecondTotal);
        const QRect bar = inner.adjusted(2, 3, -2, -3);
        layout.secondFill = QRect(bar.left(), bar.top(), static_cast<int>(bar.width() * second), bar.height());
    }
    char text[16];
    std::snprintf(text, sizeof text, "%2d%%", static_cast<int>(ratio * 100));
    layout.text = text;
    layout.textRect = QRect(column.left() + column.width() - kPercentTextWidth, column.top(),
                            kPercentTextWidth, column.height());
    return layout;
}

QFont CDeviceListCtrl::PercentFont() {
    // The widest text the bar shows; the row's font where it fits, else the largest smaller size
    // that does.
    static const QString kWidest = QStringLiteral("100%");
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const int room = kPercentTextWidth;
    // A font sized in pixels reports no positive point size, so the search then starts from 9
    // points. It ends at 4 points even if the text still does not fit.
    qreal size = font.pointSizeF() > 0 ? font.pointSizeF() : 9.0;
    while (QFontMetrics(font).horizontalAdvance(kWidest) > room && size > 4.0) {
        size -= 0.5;
        font.setPointSizeF(size);
    }
    return font;
}

std::string CDeviceListCtrl::ReadyText(const std::string& serial) {
    return "Ready! --> SN: " + serial;
}

QFont CDeviceListCtrl::RowFont() const {
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

// The taller of text and picture decides, with 4 pixels added: a font height of 16 gives 28
// because of the 24-pixel picture, one of 30 gives 34.
int CDeviceListCtrl::RowHeight() const {
    return std::max(QFontMetrics(RowFont(), viewport()).height() + 4, kImageSize + 4);
}

// Whether the scroll bar takes room is worked out from its policy and range instead of its
// visibility, since FitOneRow is called on a change of the range.
int CDeviceListCtrl::OneRowListHeight() const {
    const QScrollBar* bar = horizontalScrollBar();
    const bool barShown =
        horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ||
        (horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded && bar->maximum() > bar->minimum());
    return RowHeight() + 2 * frameWidth() + (barShown ? bar->sizeHint().height() : 0);
}

void CDeviceListCtrl::FitOneRow() {
    setFixedHeight(OneRowListHeight());
}

int CDeviceListCtrl::StatusWidthFor(const std::string& text) const {
    return QFontMetrics(RowFont(), viewport()).horizontalAdvance(QString::fromStdString(text));
}

// The status column takes the width the other two leave, but not less than its minimum. In a
// narrower list the columns are wider than the viewport and it scrolls sideways.
void CDeviceListCtrl::FitStatusColumn() {
    setColumnWidth(2, std::max(kMinStatusColumnWidth, viewport()->width() - columnWidth(0) - columnWidth(1)));
}

void CDeviceListCtrl::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    FitStatusColumn();
}

// The left edge follows horizontal scrolling: scrolled by 40 pixels, the row starts at -40. The
// width is that of all columns together, not of the viewport.
QRect CDeviceListCtrl::RowRect(int top, int height) const {
    return QRect(header()->sectionViewportPosition(0), top, header()->length(), height);
}

// Painting and tool tips both use this layout, so a tool tip appears exactly when the painted
// status is shortened.
CDeviceListCtrl::RowLayout CDeviceListCtrl::LayoutRow(const QRect& itemRect,
                                                      const S_QVUSBDeviceListInfo& row) const {
    RowLayout layout;
    layout.row = itemRect;
    const int width0 = columnWidth(0);
    const int width1 = columnWidth(1);
    layout.column0 = QRect(itemRect.left(), itemRect.top(), width0, itemRect.height());
    // Ten pixels are left free between the bar's column and the status text.
    layout.column1 = QRect(itemRect.left() + width0, itemRect.top(), width1 - 10, itemRect.height());
    layout.column2 = QRect(itemRect.left() + width0 + width1, itemRect.top(),
                           std::max(0, itemRect.width() - width0 - width1), itemRect.height());
    layout.icon =
        QRect(layout.column0.left() + 2, layout.column0.top() + (layout.column0.height() - kImageSize) / 2,
              kImageSize, kImageSize);
    // The picture starts 2 pixels in and is 24 wide, so a label starting at 30 leaves a gap of 4
    // pixels.
    layout.label = layout.column0.adjusted(kImageSize + 6, 0, 0, 0);
    layout.port = QString::fromStdString(PortText(row));
    layout.status = QString::fromStdString(StatusText(row));
    const QFontMetrics metrics(RowFont(), viewport());
    const int textWidth = metrics.horizontalAdvance(layout.status);
    // This is the room the full status would need; it can reach beyond the column when the text is
    // elided.
    layout.statusText =
        QRect(layout.column2.left(), layout.column2.top() + (layout.column2.height() - metrics.height()) / 2,
              textWidth, metrics.height());
    layout.elided = textWidth > layout.column2.width();
    layout.shownStatus = layout.elided
                             ? metrics.elidedText(layout.status, Qt::ElideRight, layout.column2.width())
                             : layout.status;
    return layout;
}

CDeviceListCtrl::RowLayout CDeviceListCtrl::ItemLayout(int item) const {
    const QTreeWidgetItem* entry = topLevelItem(item);
    if (entry == nullptr) {
        return RowLayout();
    }
    const auto* row = static_cast<const S_QVUSBDeviceListInfo*>(entry->data(0, Qt::UserRole).value<void*>());
    const QRect cell = visualItemRect(entry);
    return LayoutRow(RowRect(cell.top(), cell.height()), *row);
}

QString CDeviceListCtrl::ToolTipAt(const QPoint& viewportPoint) const {
    const QTreeWidgetItem* entry = itemAt(viewportPoint);
    if (entry == nullptr) {
        return QString();
    }
    // indexOfTopLevelItem takes a non-const pointer but does not change the item. The tip covers
    // the whole row, not just the status column.
    const RowLayout layout = ItemLayout(indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(entry)));
    return layout.elided ? layout.status : QString();
}

bool CDeviceListCtrl::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString text = ToolTipAt(help->pos());
        if (text.isEmpty()) {
            // Hides a tip left from another row when this one has nothing to add.
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), text, viewport());
        }
        return true;
    }
    return QTreeWidget::viewportEvent(event);
}

// The background is filled first, as the drawing replaces the usual item painting; a selected row
// gets no special background. Bar and status follow the row's state, and the separator line comes
// last so that it lies on top.
void CDeviceListCtrl::DrawRow(QPainter& painter, const QRect& itemRect, const S_QVUSBDeviceListInfo& row,
                              bool focused) const {
    painter.save();
    painter.setFont(RowFont());
    painter.fillRect(itemRect, palette().color(QPalette::Base));
    const RowLayout layout = LayoutRow(itemRect, row);

    // The image, then the port label beside it.
    painter.drawPixmap(layout.icon, *m_pImages[row.dwRowState == kRowEmpty ? 0 : 1]);
    painter.setPen(Qt::black);
    painter.drawText(layout.label, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(layout.port, Qt::ElideRight, layout.label.width()));
    if (row.dwRowState == kRowBusy) {
        const ProgressBarLayout bar = LayoutProgressBar(layout.column1, row.tProgress);
        painter.setPen(Qt::black);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(bar.frame);
        painter.fillRect(bar.fill, QColor(151, 232, 157));
        if (!bar.secondFill.isEmpty()) {
            painter.fillRect(bar.secondFill, QColor(213, 33, 222));
        }
        painter.setFont(PercentFont());
        painter.drawText(bar.textRect, kPercentTextFlags, QString::fromStdString(bar.text));
        // The percentage may use a smaller font, so the row's font is restored before the status
        // is drawn with a text that was measured in it.
        painter.setFont(RowFont());
    }
    if (row.dwRowState != kRowEmpty) {
        painter.setPen(GetStatusColor(row.dwColorState));
        painter.drawText(layout.column2, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         layout.shownStatus);
        painter.setPen(Qt::black);
    }
    if (focused) {
        painter.setPen(palette().color(QPalette::Highlight));
        painter.setBrush(Qt::NoBrush);
        // drawRect covers one pixel more than the rectangle's width and height. Taking 1 off the
        // width keeps the frame inside the label, and taking 2 off the height also leaves the
        // bottom line free for the separator.
        painter.drawRect(layout.label.adjusted(0, 0, -1, -2));
    }
    painter.setPen(QColor(200, 200, 200));
    painter.drawLine(itemRect.bottomLeft(), itemRect.bottomRight());
    painter.restore();
}
