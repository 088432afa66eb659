// A configuration load that fails after its first read, then the download: nothing of the failed
// load reaches the writer.
#include <gtest/gtest.h>

#include <QAction>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "engine/agent/FusewrightAgent.h"
#include "engine/process/WriterProcess.h"
#include "fusewright/dialogs/FusewrightHardwareTypeHintDlg.h"
#include "fusewright/testing/WriterRunsFixture.h"
#include "fusewright/window/FusewrightDlg.h"
#include "platform/TempDir.h"
#include "platform/testing/FileSizeLimit.h"

namespace {

using namespace fwtests;

class ConfigurationRuns : public WriterRuns {};

// The temporary folder runs short once the body is switched (here a limit on the size of the files
// this process writes comes in while the recorded body's hardware hint is shown: the file was read
// and both copies of its program put in place before, but the window's working copy of the program
// no longer fits). The load says why the program is refused and keeps nothing of it: the download
// that follows refuses without writing, and the writer's flash keeps what the earlier download put
// there.
TEST_F(ConfigurationRuns, ALoadReportedAsFailedLeavesNoProgramToDownload) {
    const SandboxBody body("ZT9HINT", "ZT100A");
    body.Set("DeviceInfo", "DeviceName", "ZT9HINT");
    body.Set("FusewrightInfo", "Scribe2SupportType1", "2");
    body.Set("FusewrightInfo", "ScribeIISupportTypeSelBodyHintMsg", "Connect the power extender board.");
    std::optional<fwtest::FileSizeLimit> limit;
    bool limitAtHint = false;
    dlg_.SetModalRunner([&](QDialog& dialog) {
        if (limitAtHint && dynamic_cast<CFusewrightHardwareTypeHintDlg*>(&dialog) != nullptr) {
            limit.emplace(0x4800 - 1);  // one byte short of the program
        }
        return 1;
    });
    Show();
    LoadImage(Zt100Image(9), "ZT9HINT");
    const std::string saved = folder_.Path() + "/setup.hdb";
    ASSERT_EQ(dlg_.WriterProcess()->SaveWriterConfiguration(C_CLString(saved), 1), 0u);

    // The program in the writer before the load, from the earlier download's set-up.
    Download();
    ASSERT_EQ(LastText().rfind("Fusewright download success!!", 0), 0u) << LastText();
    const Bytes before = Flash(0, 0x100000);

    ui_.Clear();
    ui_.AnswerDialog(saved);
    limitAtHint = true;
    dlg_.Action(fusewright::ID_LOAD_CONFIGURATION)->trigger();
    limitAtHint = false;
    ASSERT_TRUE(limit.has_value()) << "the hint was not shown";
    limit.reset();
    EXPECT_EQ(LastText(), "The file is failed, please checked!\nThe temporary folder " +
                              platform::PrivateTempDir() + " cannot take the program's working copy (" +
                              std::strerror(EFBIG) + ").");
    EXPECT_TRUE(std::string(dlg_.Agent()->GetFilePath()).empty());
    EXPECT_TRUE(std::string(dlg_.Agent()->GetTempFilePath()).empty());

    ASSERT_TRUE(emu_.ClearLog(kSerial));
    Download();
    EXPECT_EQ(LastText().find("success"), std::string::npos) << LastText();
    for (const auto& e : Traffic()) {
        EXPECT_TRUE(e.decoded.rfind("WRITE", 0) != 0 && e.decoded.rfind("ERASE", 0) != 0) << e.decoded;
    }
    EXPECT_EQ(Flash(0, 0x100000), before);
}

}  // namespace
