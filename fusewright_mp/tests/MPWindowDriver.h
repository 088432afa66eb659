// Driving the mass-production window in a test: its start-up, its events and worker, its buttons,
// the emulated writers it programs and what they hold. Shared by the program's own tests and the
// road tests that open the window over a package the main program exported.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emulator/Emulator.h"
#include "fusewright_mp/FusewrightMPDlg.h"
#include "platform/base/ByteOrder.h"
#include "platform/qt/DeviceEventSource.h"
#include "platform/testing/Files.h"
#include "platform/testing/ProcessSandbox.h"

namespace mptest {

using Bytes = std::vector<uint8_t>;

inline void ProcessEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The window, made with modal dialogs answered at once, prepared as the test asks and shown; its
// start-up has run.
inline std::unique_ptr<CFusewrightMPDlg> OpenWindow(
    const std::function<void(CFusewrightMPDlg&)>& prepare = {}) {
    auto window = std::make_unique<CFusewrightMPDlg>();
    window->SetModalRunner([](QDialog&) { return 1; });
    if (prepare) {
        prepare(*window);
    }
    window->show();
    ProcessEvents();
    return window;
}

// Serves the window until its worker has ended, then applies what the run queued.
inline void WaitForWorker(CFusewrightMPDlg& window) {
    while (window.WorkerRunning()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    ProcessEvents();
}

inline std::string Title(const CFusewrightMPDlg& window) {
    return window.windowTitle().toStdString();
}

inline bool Enabled(const CFusewrightMPDlg& window, int id) {
    QWidget* control = window.Control(id);
    return control != nullptr && control->isEnabled();
}

inline void Click(CFusewrightMPDlg& window, int id) {
    auto* button = qobject_cast<QAbstractButton*>(window.Control(id));
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

// Plugs a writer as the factory leaves it for a package: calibrated, and at the sector offset of
// the package's boot header, which it has parsed before.
inline bool PlugPackageWriter(emulator::Emulator& writers, const std::string& packageFolder,
                              const std::string& serial, uint16_t hub = 1, uint16_t port = 1) {
    emulator::WriterIdentity id;
    id.serial = serial;
    id.hub = hub;
    id.port = port;
    const Bytes boot = fwtest::ReadBytes(packageFolder + "DeviceInfo/BootHeader.bin");
    const uint32_t offset = boot.size() >= 0x114 ? base::LoadLe32(boot.data() + 0x110) : 0;
    return writers.Plug(id) && writers.SetSectorOffset(serial, offset) &&
           writers.SetCalibration(serial, true);
}

// Unplugs the writer gone (when named) and plugs serial, telling the window of each change.
inline void Replug(CFusewrightMPDlg& window, emulator::Emulator& writers, const std::string& packageFolder,
                   const std::string& gone, const std::string& serial, uint16_t hub, uint16_t port) {
    if (!gone.empty()) {
        writers.Unplug(gone);
        window.OnDeviceChangedMsg(platform::qt::kDeviceRemoveComplete);
    }
    ASSERT_TRUE(PlugPackageWriter(writers, packageFolder, serial, hub, port));
    window.OnDeviceChangedMsg(platform::qt::kDeviceArrival);
}

// What the writer's flash holds, in sectors of memory type 0x83.
inline Bytes Flash(emulator::Emulator& writers, const std::string& serial, uint32_t sector, uint32_t size) {
    Bytes out(size);
    EXPECT_TRUE(writers.ReadMemory(serial, 0x83, sector, out.data(), size));
    return out;
}

// The status reports made since the debug log held `from` characters, each as "code position
// text" in the order they were made.
inline std::vector<std::string> StatusReports(size_t from) {
    static const std::string kEntry = "=> CFusewrightMPDlg::StatusCallback(), dwStatusCode = ";
    const std::string log = fwtest::DebugLogText();
    std::vector<std::string> reports;
    for (size_t at = log.find(kEntry, from); at != std::string::npos; at = log.find(kEntry, at + 1)) {
        const size_t end = log.find('\n', at);
        std::string line =
            log.substr(at + kEntry.size(), end == std::string::npos ? end : end - at - kEntry.size());
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // "<code>, dwPosition = <position>, ptszText = <text>"
        const size_t position = line.find(", dwPosition = ");
        const size_t text = line.find(", ptszText = ");
        if (position == std::string::npos || text == std::string::npos) {
            continue;
        }
        reports.push_back(line.substr(0, position) + " " + line.substr(position + 15, text - position - 15) +
                          " " + line.substr(text + 13));
    }
    return reports;
}

}  // namespace mptest
