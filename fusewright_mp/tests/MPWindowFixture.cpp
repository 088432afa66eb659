/*
 * Gives the window tests a sample package on disk, emulated writers and a recorder for message
 * boxes and file dialogs. The constructor lays out a complete package; a test then changes files
 * or setup_, plugs writers and calls Open(), during whose start-up the test's loader copies setup_
 * into the window's agent. The package files and DOWNLOADDATA.bin belong together: the header
 * holds byte sums of several of them, so WriteHeader() has to follow an intended change to one.
 * Reset() brings writers, settings, recorder and files back to the starting state within a test.
 */
#include "fusewright_mp/tests/MPWindowFixture.h"

#include <filesystem>

#include "device/SCSICPApp.h"
#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/MassProductionPackageHeader.h"
#include "engine/process/WriterProcess.h"
#include "engine/writeragent/USBWriterAgent.h"
#include "platform/Module.h"
#include "platform/testing/Files.h"
#include "platform/testing/ProcessSandbox.h"

namespace mptest {
namespace fs = std::filesystem;

// The box is recorded before onBox runs, so the hook already finds it in Texts(). The answer is
// taken beforehand too, so the hook cannot alter it.
int HookedUi::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    const int answer = recorder->MessageBox(text, caption, flags);
    if (onBox) {
        onBox();
    }
    return answer;
}

std::optional<std::string> HookedUi::FileDialog(const platform::FileDialogRequest& request) {
    std::optional<std::string> path = recorder->FileDialog(request);
    if (onDialog) {
        onDialog();
    }
    return path;
}

// A new recorder drops the messages gathered so far, so references into the old one's Messages()
// must not be kept across this call.
void HookedUi::Reset() {
    recorder = std::make_unique<platform::RecordingUi>();
    onBox = nullptr;
    onDialog = nullptr;
}

std::vector<std::string> HookedUi::Texts() const {
    std::vector<std::string> texts;
    for (const auto& m : recorder->Messages()) {
        texts.push_back(m.text);
    }
    return texts;
}

namespace {

// The package's program INI subset: the sample set's reference files and part slots.
const char kIni[] =
    "[OPTION]\nDFU_VERSION=0x0100\n"
    "[FILE]\nAPP_HEADER_PATH=DeviceInfo\\AppHeader\nSTD_FW_PATH=Firmware\\QVFW_STD\n"
    "DFU_FW_PATH=Firmware\\QVFW_DFU\nBOOT_HEADER_PATH=DeviceInfo\\BootHeader\n"
    "BOOL_LOADER_PATH=DeviceInfo\\BootLoader\n"
    "[APPPART]\nPART_00=FIRMWARE,0x01,0x00000001\nPART_01=DEV_INFO,0x02,0x00000002\n"
    "PART_02=TARGET_BIN,0x03,0x00000003\nPART_03=PROGRAM_LIMIT,0x04,0x00000004\n"
    "PART_04=SERIAL_NUMBER,0x05,0x00000005\nPART_05=MULTI_BIN_0,0x06,0x00000006\n"
    "PART_14=DFU_BIN,0x0F,0x0000000F\n";

// Byte i is seed + 7i + i / 256, modulo 256. With seed 3 the bytes start 3, 10, 17, and byte 256
// is 4. Without the last term the data would repeat every 256 bytes, and a block written to the
// wrong place could look right.
Bytes Pattern(size_t size, uint8_t seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    }
    return bytes;
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    fwtest::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// Adds the bytes modulo 2^32. Their order does not matter (1, 2 and 2, 1 both give 3), so a test
// that wants a mismatch has to change a value, not swap bytes.
uint32_t Sum(const std::string& path) {
    uint32_t sum = 0;
    for (uint8_t b : fwtest::ReadBytes(path)) {
        sum += b;
    }
    return sum;
}

}  // namespace

// emulatorEnv_ takes its value from emulatorRoot_, so the class has to declare emulatorRoot_
// first: members are initialised in the order of declaration.
MPWindowTest::MPWindowTest() : emulatorEnv_("FUSEWRIGHT_EMULATOR", emulatorRoot_.Path().c_str()) {
    TheSCSICPApp().ResetForTesting();
    emulator_ = std::make_unique<emulator::Emulator>(emulatorRoot_.Path());
    LayOutPackage();
}

void MPWindowTest::Reset() {
    for (const auto& writer : emulator_->Enumerate()) {
        emulator_->Unplug(writer.serial);
    }
    setup_ = PackageSetup();
    ui_.Reset();
    LayOutPackage();
}

void MPWindowTest::LayOutPackage() {
    const std::string folder = Folder();
    // Removed first because copy_file() below fails on an existing target. The two logos are
    // listed since tests create them; remove_all() accepts names that do not exist.
    for (const char* name : {"DeviceInfo", "Firmware", "DOWNLOADDATA.hdb", "DOWNLOADDATA.bin", "program.bin",
                             "logo.ico", "logo.gif"}) {
        fs::remove_all(folder + name);
    }
    for (const char* name : {"libQuorvUsbLib.so", "libQuorvUsbLibEx.so", "libFusewrightLegacyBoards.so"}) {
        fwtest::InstallBuiltLibrary(std::string(FW_BIN_DIR) + "/" + name);
    }
    fs::create_directories(folder + "DeviceInfo");
    fs::create_directories(folder + "Firmware");
    for (const char* name :
         {"DeviceInfo/AppHeader.bin", "DeviceInfo/BootHeader.bin", "DeviceInfo/BootLoader.bin",
          "DeviceInfo/WriterInfo.cfg", "DeviceInfo/ZT100A.dev", "Firmware/QVFW_DFU.bin",
          "Firmware/QVFW_STD.bin", "Firmware/ZT100A_Main.bin"}) {
        fs::copy_file(fs::path(FW_BIN_DIR) / name, folder + name);
    }
    WriteBytes(folder + "Firmware/ZT100A_Sub.bin", Pattern(3000, 5));
    fwtest::WriteFile(folder + "DeviceInfo/Fusewright.ini", kIni);
    // Placeholder text: it is only summed, as the test's loader never reads it. A test using
    // Open(false) has to write a real configuration over it.
    fwtest::WriteFile(folder + "DOWNLOADDATA.hdb", "package configuration");
    program_ = Pattern(0x4800, 3);  // the sample ZT100A's whole memory
    WriteBytes(folder + "program.bin", program_);
    // Last, because the header is computed from the files written above.
    WriteHeader();
}

MPWindowTest::~MPWindowTest() {
    TheSCSICPApp().ResetForTesting();
}

std::string MPWindowTest::Folder() {
    return platform::ProgramFolder();
}

// Records the sums of the files as they are now. program.bin, Fusewright.ini, WriterInfo.cfg and
// QVFW_STD.bin get no slot, so changing them needs no new header.
void MPWindowTest::WriteHeader() {
    const std::string folder = Folder();
    C_MassProductionPackageHeader header;
    using H = C_MassProductionPackageHeader;
    header.SetSlot(H::kBodyFileSlot, Sum(folder + "DeviceInfo/ZT100A.dev"));
    header.SetSlot(H::kAppHeaderSlot, Sum(folder + "DeviceInfo/AppHeader.bin"));
    header.SetSlot(H::kDFURootFirmwareSlot, Sum(folder + "Firmware/QVFW_DFU.bin"));
    header.SetSlot(H::kBootHeaderSlot, Sum(folder + "DeviceInfo/BootHeader.bin"));
    header.SetSlot(H::kBootLoaderSlot, Sum(folder + "DeviceInfo/BootLoader.bin"));
    header.SetSlot(H::FirmwareSlot(engine::PackageFirmware::Main), Sum(folder + "Firmware/ZT100A_Main.bin"));
    header.SetSlot(H::FirmwareSlot(engine::PackageFirmware::MultiBin0),
                   Sum(folder + "Firmware/ZT100A_Sub.bin"));
    header.SetSlot(H::kConfigurationSlot, Sum(folder + "DOWNLOADDATA.hdb"));
    ASSERT_TRUE(header.Save(C_CLString(folder + "DOWNLOADDATA.bin")));
}

bool MPWindowTest::Plug(const std::string& serial, uint16_t hub, uint16_t port) {
    return PlugPackageWriter(*emulator_, Folder(), serial, hub, port);
}

void MPWindowTest::WritePackageConfiguration(const std::function<void(C_FusewrightAgent&)>& change) {
    C_WriterDaughterBoardInfo body;
    body.Load((Folder() + "DeviceInfo/ZT100A.dev").c_str());
    C_FusewrightAgent agent;
    CFusewrightCommon common;
    C_USBWriterAgent writer;
    // The process is given pointers to the three objects above; declared last, it is destroyed
    // first.
    C_WriterProcess process(&writer, &agent, &common);
    agent.SetBodyInfo(&body, 1, 1);
    agent.SetFilePath(C_CLString(Folder() + "program.bin"));
    agent.SetProgramAction(1);
    agent.SetVerifyAction(1);
    // The caller's change comes after the defaults, so it can override each of them before the
    // file is saved.
    if (change) {
        change(agent);
    }
    ASSERT_EQ(process.SaveWriterConfiguration(C_CLString(Folder() + "DOWNLOADDATA.hdb"), 3), 0u);
    WriteHeader();
}

std::unique_ptr<CFusewrightMPDlg> MPWindowTest::Open(bool testLoader) {
    return OpenWindow([this, testLoader](CFusewrightMPDlg& window) {
        if (!testLoader) {
            return;
        }
        // Runs during start-up in place of the window's own loader. It reads setup_ at that moment
        // and reports success (0) in each case, so a failure such as body "ZT999" has to be found
        // by the window afterwards. The captured window pointer stays valid because the loader is
        // handed to that same window.
        window.SetConfigurationLoader(
            [this, dlg = &window](const std::string&, C_CLString& body, C_CLString& file) {
                C_FusewrightAgent& agent = *dlg->Agent();
                // Without programFile the agent gets no path, although the file name returned
                // below is still "program.bin".
                if (setup_.programFile) {
                    agent.SetFilePath(C_CLString(Folder() + "program.bin"));
                }
                agent.SetProgramAction(setup_.program ? 1 : 0);
                agent.SetVerifyAction(setup_.verify ? 1 : 0);
                agent.SetUploadAction(setup_.upload ? 1 : 0);
                agent.SetOldWriterID(C_CLString(setup_.oldWriterId));
                agent.SetNewWriterID(C_CLString(setup_.newWriterId));
                agent.SetPasswordForMassProduction(C_CLString(setup_.password));
                agent.SetFusewrightMPLogoFileName(C_CLString(setup_.logoName));
                body = setup_.bodyName;
                file = "program.bin";
                return 0u;
            });
    });
}

}  // namespace mptest
