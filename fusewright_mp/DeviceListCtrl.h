// The writer list of the mass-production window: one owner-drawn row per writer, showing where it
// is plugged in (hub and port), whether it is ready and, once a run has reported on it, the run's
// progress bar and last text in the colour of its outcome.
//
// The rows live in an array guarded by one critical section; every operation that adds, removes,
// looks up or changes rows holds it for its whole duration. The rows and the list's items change
// only on the user-interface thread: a worker hands its status reports to QueueRowStatus, which
// only appends to a queue under the lock and wakes the list; the list applies them on its own
// thread. So drawing never meets a row another thread is changing, and no thread ever waits for
// the lock while its holder waits for the list's thread.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QTreeWidget>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fusewright_mp/ProgressInfo.h"
#include "fusewright_mp/QVCriSection.h"

class QPainter;

// One row of the list.
struct S_QVUSBDeviceListInfo {
    std::string szDeviceText;  // the writer's serial text; empty for an empty row
    uint16_t wHubNumber = 0;
    uint16_t wPortNumber = 0;
    S_ProgressInfo tProgress{100, 0, 0, 0};  // copy of the last reported progress
    std::string strStatusText;               // last reported text
    uint32_t dwColorState = 0;               // fusewright_mp::RowColor
    uint32_t dwRowState = 0;                 // CDeviceListCtrl::RowState
    uint32_t bPresent = 0;                   // seen by the last refresh
    uint32_t bListed = 0;                    // belongs in the list
    uint32_t bShown = 0;                     // the list has an item for it
};

class CDeviceListCtrl : public QTreeWidget {
public:
    enum RowState : uint32_t { kRowEmpty = 0, kRowReady = 1, kRowBusy = 2 };
    static constexpr int kSerialTextSize = 512;  // the longest serial text kept is one less

    explicit CDeviceListCtrl(QWidget* parent = nullptr);
    ~CDeviceListCtrl() override;

    // A row with the key's hub and port takes the key's text, becomes present and, unless busy,
    // ready; the result is the hint. Otherwise a new ready, present, unlisted row is appended;
    // the result is its index.
    int AddOrUpdateWriterRow(int indexHint, const S_QVUSBDeviceListInfo& key);
    // The update half of AddOrUpdateWriterRow: the row's index, or -1 when no row has that port.
    int UpdateRowByPort(const std::string& text, uint16_t hub, uint16_t port);
    // The row of that hub and port gets the flag; without one and listed, an empty listed row
    // for that port is appended.
    void SetRowListed(uint16_t hub, uint16_t port, bool listed);
    void ClearListedFlags();
    // Deletes every item, then frees every row.
    void RemoveAllRows();
    // Reconciles the items with the rows' flags; the number of present listed rows is kept. 1.
    int SyncRows();
    int PresentCount() const { return m_i32PresentCount; }
    // The row whose text equals the identification (letter case aside) becomes busy with a copy
    // of the report, and its item is redrawn: 1. No such row: 0. An empty row is left alone (1).
    // A failure (red) for a writer without a row is kept for the writer, as KeepRowFailure keeps
    // one; a report that reaches the writer's row ends what was kept for it.
    int UpdateRowStatus(const std::string& identification, const S_ProgressInfo& progress,
                        const std::string& text, uint32_t color);
    // Keeps the failure that the busy row whose text equals the identification shows (red) for
    // that writer: a row that takes the writer's text while it is not busy (the writer's row after
    // it was gone) shows the failure, busy, until a report reaches the row.
    void KeepRowFailure(const std::string& identification);

    // Helpers nothing in the program calls, each under the lock.
    // Every row not present.
    void ClearPresentFlags();
    // The listed flag of the row of that hub and port; 1 when there is no such row.
    int GetListedByPort(uint16_t hub, uint16_t port) const;
    // The image index of the item at that display position: 1 for a row that is not empty, 0 for
    // an empty row; -1 when there is no such item.
    int GetItemImage(int item) const;
    // Calls the callable with the row of the item at that display position when the row is
    // present; whether it was called.
    bool CallForPresentRow(int item, const std::function<void(S_QVUSBDeviceListInfo&)>& call);
    // The number of present rows found by the last synchronisation.
    int GetPresentCount() const;

    // The identification of the writer whose row status reports go to. User-interface thread.
    void SetStatusTarget(const std::string& identification);
    const std::string& StatusTarget() const { return m_strStatusTarget; }
    // Any thread: queues a report for the status target's row and wakes the list.
    void QueueRowStatus(const S_ProgressInfo& progress, const std::string& text, uint32_t color);
    // User-interface thread: applies the queued reports in order.
    void ApplyQueuedStatus();

    // A copy of every row, in array order.
    std::vector<S_QVUSBDeviceListInfo> Rows() const;
    // What the item at that display position shows in its three columns.
    struct ItemTexts {
        std::string port, progress, status;
        uint32_t color = 0;
    };
    ItemTexts ItemAt(int item) const;

    // Text colours: 1 red, 2 green, anything else black.
    static QColor GetStatusColor(uint32_t color);
    // Ascending hub, then port: 1 when the second row's key is smaller, else -1.
    static int CompareRowsByPort(const S_QVUSBDeviceListInfo& first, const S_QVUSBDeviceListInfo& second);

    // The progress bar of a record in a column: the frame, the first bar's fill, the second bar's
    // fill (empty while the second total is 0), and the percentage text with its rectangle.
    struct ProgressBarLayout {
        QRect frame, fill, secondFill, textRect;
        std::string text;
    };
    static ProgressBarLayout LayoutProgressBar(const QRect& column, const S_ProgressInfo& progress);
    // The percentage takes the last pixels of the bar's column, drawn with these flags in a font
    // in which "100%" fits them: the row's font, or a smaller size of it where that is too wide.
    static constexpr int kPercentTextWidth = 30;
    static constexpr int kPercentTextFlags = Qt::AlignVCenter | Qt::TextSingleLine;
    static QFont PercentFont();

    // Where the pieces of a row go: the port and bar columns keep their fixed widths, the status
    // column takes the rest of the row. The status text is elided to its column; statusText is
    // the rectangle the whole text needs at its place, so it lies inside the column exactly when
    // nothing is elided.
    struct RowLayout {
        QRect row, column0, column1, column2, icon, label, statusText;
        QString port, status, shownStatus;
        bool elided = false;
    };
    RowLayout LayoutRow(const QRect& itemRect, const S_QVUSBDeviceListInfo& row) const;
    // The layout of the item at that display position, in viewport coordinates with the
    // horizontal scroll offset applied; an empty layout when there is no such item.
    RowLayout ItemLayout(int item) const;
    // The whole status text of the row under that viewport point when the row shows it elided;
    // empty otherwise.
    QString ToolTipAt(const QPoint& viewportPoint) const;

    // The height of one row, and the list's height that shows one whole row above any
    // horizontal scroll bar the list shows.
    int RowHeight() const;
    int OneRowListHeight() const;
    // Fixes the list's height to OneRowListHeight (again whenever the scroll bar comes or goes).
    void FitOneRow();
    // The status text of a ready row.
    static std::string ReadyText(const std::string& serial);
    // The width the status column needs to show the text whole.
    int StatusWidthFor(const std::string& text) const;
    static constexpr int kPortColumnWidth = 140;
    static constexpr int kBarColumnWidth = 140;
    // The status column never gets narrower: a narrower window scrolls the row instead.
    static constexpr int kMinStatusColumnWidth = 120;

    // Paints one row into the item's rectangle (the whole row, from the port column's left edge).
    void DrawRow(QPainter& painter, const QRect& itemRect, const S_QVUSBDeviceListInfo& row, bool focused) const;

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class RowDelegate;
    struct QueuedStatus {
        S_ProgressInfo progress;
        std::string text;
        uint32_t color;
    };
    struct KeptFailure {
        std::string identification;
        QueuedStatus status;
    };

    QFont RowFont() const;
    // The row rectangle of an item whose cells span top to top + height, scroll offset applied.
    QRect RowRect(int top, int height) const;
    // The status column takes what the fixed columns leave of the viewport.
    void FitStatusColumn();
    S_QVUSBDeviceListInfo* FindRowBySerial(const std::string& identification);
    QTreeWidgetItem* FindItemByRow(const S_QVUSBDeviceListInfo* row) const;
    void InsertRowItem(S_QVUSBDeviceListInfo* row);
    void RedrawRow(const S_QVUSBDeviceListInfo* row);
    int SetListedByPort(uint16_t hub, uint16_t port, bool listed);
    void AddEmptyRow(uint16_t hub, uint16_t port);
    // The failure kept for a writer, in place of what was kept for it before; and forgetting it.
    void KeepFailure(const std::string& identification, const QueuedStatus& status);
    void ForgetFailure(const std::string& identification);
    // The row, not busy, of a writer with a failure kept becomes busy with that failure.
    void ShowKeptFailure(S_QVUSBDeviceListInfo& row);

    std::vector<std::unique_ptr<S_QVUSBDeviceListInfo>> m_Rows;
    mutable C_QVCriSection m_Lock;
    int m_i32PresentCount = 0;
    std::string m_strStatusTarget;
    std::deque<QueuedStatus> m_Queued;  // guarded by m_Lock
    std::vector<KeptFailure> m_KeptFailures;  // guarded by m_Lock
    QPixmap* m_pImages[2] = {nullptr, nullptr};
};
