// The writer list: rows kept in port order, the reconciliation of items with the rows' flags,
// status reports that only reach the status target's row, the progress bar's geometry, and
// reports queued from another thread while the user-interface thread clears the rows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fusewright_mp/DeviceListCtrl.h"

namespace {

S_QVUSBDeviceListInfo Key(const std::string& serial, uint16_t hub, uint16_t port) {
    S_QVUSBDeviceListInfo key;
    key.szDeviceText = serial;
    key.wHubNumber = hub;
    key.wPortNumber = port;
    return key;
}

void List(CDeviceListCtrl& list, const std::string& serial, uint16_t hub, uint16_t port) {
    list.AddOrUpdateWriterRow(0, Key(serial, hub, port));
    list.SetRowListed(hub, port, true);
}

TEST(DeviceListCtrl, ItemsRunInPortOrderAndFollowTheFlags) {
    CDeviceListCtrl list;
    List(list, "QVB", 2, 1);
    List(list, "QVA", 1, 3);
    list.SyncRows();
    ASSERT_EQ(list.topLevelItemCount(), 2);
    EXPECT_EQ(list.ItemAt(0).port, "[Hub 1][Port 3]:");
    EXPECT_EQ(list.ItemAt(0).status, "Ready! --> SN: QVA");
    EXPECT_EQ(list.ItemAt(1).port, "[Hub 2][Port 1]:");
    EXPECT_EQ(list.PresentCount(), 2);

    // The same port again only renames the row.
    EXPECT_EQ(list.AddOrUpdateWriterRow(7, Key("QVC", 1, 3)), 7);
    EXPECT_EQ(list.Rows().size(), 2u);

    // A listed port without a writer gets an empty row; unlisted rows go with their items.
    list.ClearListedFlags();
    list.SetRowListed(1, 3, true);
    list.SetRowListed(5, 5, true);
    list.SyncRows();
    ASSERT_EQ(list.topLevelItemCount(), 2);
    EXPECT_EQ(list.ItemAt(0).status, "Ready! --> SN: QVC");
    EXPECT_EQ(list.ItemAt(1).port, "[Hub 5][Port 5]:");
    EXPECT_EQ(list.ItemAt(1).status, "");
    EXPECT_EQ(list.Rows().size(), 2u);

    list.RemoveAllRows();
    EXPECT_EQ(list.topLevelItemCount(), 0);
    EXPECT_TRUE(list.Rows().empty());
}

TEST(DeviceListCtrl, StatusReportsReachOnlyAWriterRow) {
    CDeviceListCtrl list;
    List(list, "QVA", 1, 1);
    list.SetRowListed(1, 2, true);  // an empty row
    list.SyncRows();
    const S_ProgressInfo progress{100, 37, 0, 0};

    EXPECT_EQ(list.UpdateRowStatus("nobody", progress, "x", 2), 0);
    EXPECT_EQ(list.UpdateRowStatus("", progress, "x", 2), 1) << "the empty row is found";
    EXPECT_EQ(list.Rows()[1].dwRowState, CDeviceListCtrl::kRowEmpty) << "and left alone";

    EXPECT_EQ(list.UpdateRowStatus("qva", progress, "Download ...", 0), 1);
    EXPECT_EQ(list.UpdateRowStatus("QVA", progress, "Done", 2), 1);
    const auto item = list.ItemAt(0);
    EXPECT_EQ(item.status, "Done");
    EXPECT_EQ(item.progress, "37%");
    EXPECT_EQ(item.color, 2u);
    // A busy row keeps its last result through refreshes until its writer is gone.
    List(list, "QVA", 1, 1);
    list.SyncRows();
    EXPECT_EQ(list.ItemAt(0).status, "Done");
    EXPECT_EQ(list.ItemAt(0).color, 2u);
    EXPECT_EQ(CDeviceListCtrl::GetStatusColor(1), QColor(255, 48, 48));
    EXPECT_EQ(CDeviceListCtrl::GetStatusColor(2), QColor(46, 139, 87));
    EXPECT_EQ(CDeviceListCtrl::GetStatusColor(9), QColor(0, 0, 0));
}

// A failure for a writer that has no row is not lost: the row its writer gets, new or taken over
// at a port, shows it until a report reaches that row; other reports for no row leave nothing.
TEST(DeviceListCtrl, AFailureForAWriterWithoutARowWaitsForItsRow) {
    CDeviceListCtrl list;
    const std::string error = "Download error, please check!";
    EXPECT_EQ(list.UpdateRowStatus("QVA", {100, 10, 0, 0}, error, 1), 0);
    EXPECT_EQ(list.UpdateRowStatus("QVB", {100, 100, 0, 0}, "Download completed!", 2), 0);
    List(list, "QVB", 1, 1);
    list.SyncRows();
    EXPECT_EQ(list.ItemAt(0).status, "Ready! --> SN: QVB");
    List(list, "qva", 1, 1);  // the other writer at that port, between two looks
    list.SyncRows();
    ASSERT_EQ(list.topLevelItemCount(), 1);
    EXPECT_EQ(list.ItemAt(0).status, error);
    EXPECT_EQ(list.ItemAt(0).color, 1u);
    EXPECT_EQ(list.ItemAt(0).progress, "10%");

    // Gone and back without a run: the failure again, in a new row.
    list.RemoveAllRows();
    List(list, "QVA", 2, 1);
    list.SyncRows();
    EXPECT_EQ(list.ItemAt(0).status, error);
    // A run's report ends it.
    EXPECT_EQ(list.UpdateRowStatus("QVA", {100, 0, 0, 0}, "Download ...", 0), 1);
    EXPECT_EQ(list.ItemAt(0).status, "Download ...");
    list.RemoveAllRows();
    List(list, "QVA", 2, 1);
    list.SyncRows();
    EXPECT_EQ(list.ItemAt(0).status, "Ready! --> SN: QVA");
}

TEST(DeviceListCtrl, PresentAndListedQueries) {
    CDeviceListCtrl list;
    List(list, "QVB", 2, 1);
    List(list, "QVA", 1, 3);
    list.SetRowListed(4, 4, true);                   // an empty row
    list.AddOrUpdateWriterRow(0, Key("QVN", 9, 9));  // present, never listed
    list.SyncRows();
    EXPECT_EQ(list.GetPresentCount(), 2);
    EXPECT_EQ(list.GetListedByPort(2, 1), 1);
    EXPECT_EQ(list.GetListedByPort(9, 9), 0);
    EXPECT_EQ(list.GetListedByPort(7, 7), 1) << "no such row";
    // Items run in port order: hub 1 port 3, hub 2 port 1, hub 4 port 4.
    EXPECT_EQ(list.GetItemImage(0), 1);
    EXPECT_EQ(list.GetItemImage(2), 0);
    EXPECT_EQ(list.GetItemImage(3), -1);

    std::vector<std::string> called;
    auto record = [&](S_QVUSBDeviceListInfo& row) { called.push_back(row.szDeviceText); };
    EXPECT_TRUE(list.CallForPresentRow(1, record));
    EXPECT_FALSE(list.CallForPresentRow(2, record)) << "the empty row is not present";
    EXPECT_FALSE(list.CallForPresentRow(5, record));
    EXPECT_EQ(called, std::vector<std::string>{"QVB"});

    list.ClearPresentFlags();
    EXPECT_FALSE(list.CallForPresentRow(0, record));
    for (const auto& row : list.Rows()) {
        EXPECT_EQ(row.bPresent, 0u) << row.szDeviceText;
    }
}

TEST(DeviceListCtrl, ProgressBarGeometry) {
    const QRect column(140, 0, 130, 28);
    struct Case {
        S_ProgressInfo progress;
        int fillWidth;
        const char* text;
        int secondWidth;
    };
    // The inner width is 130 - 34 - 4 = 92 pixels; the second bar's is 88.
    const Case cases[] = {
        {{100, 37, 0, 0}, 34, "37%", 0},
        {{100, 0, 0, 0}, 0, " 0%", 0},
        {{100, 100, 10, 5}, 92, "100%", 44},
        {{100, 100, 10, 50}, 92, "100%", 88},
    };
    for (const Case& c : cases) {
        const auto layout = CDeviceListCtrl::LayoutProgressBar(column, c.progress);
        EXPECT_EQ(layout.frame, QRect(142, 8, 96, 12)) << c.text;
        EXPECT_EQ(layout.fill.width(), c.fillWidth) << c.text;
        EXPECT_EQ(layout.fill.left(), 144) << c.text;
        EXPECT_EQ(layout.text, c.text);
        EXPECT_EQ(layout.secondFill.width(), c.secondWidth) << c.text;
        EXPECT_EQ(layout.textRect, QRect(240, 0, 30, 28)) << c.text;
    }
}

TEST(DeviceListCtrl, ReportsFromAWorkerWhileTheRowsAreCleared) {
    CDeviceListCtrl list;
    list.SetStatusTarget("QVA");
    std::atomic<bool> done{false};
    std::thread worker([&] {
        S_ProgressInfo progress;
        for (uint32_t i = 0; i < 20000; ++i) {
            progress.dwPosition = i % 101;
            list.QueueRowStatus(progress, "Download ...", 0);
        }
        done = true;
    });
    while (!done.load()) {
        List(list, "QVA", 1, 1);
        list.SyncRows();
        QCoreApplication::processEvents();
        list.RemoveAllRows();
        QCoreApplication::processEvents();
    }
    worker.join();
    QCoreApplication::processEvents();
    List(list, "QVA", 1, 1);
    list.SyncRows();
    EXPECT_EQ(list.ItemAt(0).status, "Ready! --> SN: QVA");
    // A report after the queue ran dry wakes the list again.
    list.QueueRowStatus(S_ProgressInfo{100, 64, 0, 0}, "Download completed!", 2);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(list.Rows().size(), 1u);
    EXPECT_EQ(list.ItemAt(0).status, "Download completed!");
    EXPECT_EQ(list.ItemAt(0).progress, "64%");
}

}  // namespace
