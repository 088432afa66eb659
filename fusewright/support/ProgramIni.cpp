/*
 * Moves the program's settings between its INI file, a ProgramIniSettings and the agent.
 * LoadFusewrightIniFile runs ReadOption, then ReadFile, then the part table, and each stage runs
 * only if the one before returned 0. Values are stored as soon as they are read, so after a
 * failure the settings hold the part read so far. ApplyProgramIniSettings later passes the struct
 * to the agent through setters. Saving goes straight to the file and touches only the body name.
 */
#include "fusewright/support/ProgramIni.h"

#include <algorithm>
#include <cstdio>

#include "engine/agent/ProgramIniValues.h"
#include "engine/common/FusewrightCommon.h"
#include "foundation/common/FileHelpers.h"
#include "foundation/common/TextHelpers.h"
#include "fusewright/support/ProgramLog.h"
#include "platform/Profile.h"

namespace fusewright {
namespace {

bool Exists(const std::string& path) {
    return foundation::FileExists(path.c_str()) != 0;
}

// The program INI file with the document forms the main program reads.
class Reader : public engine::ProgramIniReader {
public:
    using engine::ProgramIniReader::ProgramIniReader;

    // A document: the full path when the file exists, else empty.
    std::string Document(const char* key) const {
        // An unnamed or missing document gives an empty path and no failure, so documents never
        // stop the loading.
        const std::string v = PathValue(key);
        return !v.empty() && Exists(Full(v)) ? Full(v) : std::string();
    }
    // A ';'-separated list of names: the full paths of those that exist.
    std::vector<std::string> List(const char* key) const {
        // Names whose file does not exist are dropped without a log line and the rest keep their
        // order: "a;b;c" without a file b gives the paths of a and c.
        std::vector<std::string> paths;
        C_CLElementArray<C_CLString> names;
        CFusewrightCommon::Current().SplitString(C_CLString(PathValue(key)), ";", names);
        for (int i = 0; i < names.GetCount(); ++i) {
            if (const std::string path = Full(names.GetAt(i)); Exists(path)) {
                paths.push_back(path);
            }
        }
        return paths;
    }
};

// Logs the reason and returns the one failure code, so a check can end with return Fail(...). As
// the code is the same for every check, the log line alone tells which one failed.
uint32_t Fail(const char* text) {
    Log(2, "**** %s ****", text);
    return kIniFileFailure;
}

uint32_t ReadOption(const Reader& ini, ProgramIniSettings& s) {
    // The body name is stored before the tool name is checked, so it survives a failure of that
    // check. An empty value leaves the optional unset, which later keeps the agent's own body.
    if (std::string body = ini.Value("OPTION", "BODY_NAME"); !body.empty()) {
        s.bodyName = std::move(body);
    }
    // The tool name must equal kProgramName exactly; an empty value fails as well.
    if (ini.Value("OPTION", "TOOL_NAME") != kProgramName) {
        return Fail("Load tool name fail.");
    }
    if (const std::string flag = ini.Value("OPTION", "OPTION_FLAG"); !flag.empty()) {
        s.specialOptionFlag = foundation::StringToUInt(flag.c_str());
    }
    if (const std::string version = ini.Value("OPTION", "DFU_VERSION"); !version.empty()) {
        // The cast keeps the low 16 bits: 0x12345 would be stored as 0x2345.
        s.dfuFirmwareVersion = static_cast<uint16_t>(foundation::StringToUInt(version.c_str()));
    }
    return 0;
}

// Reads the paths in a fixed order and returns at the first required one that fails, leaving the
// later fields as they came in. Three treatments occur: required keys, the body list that may be
// absent but must exist once named, and optional keys that never fail.
uint32_t ReadFile(const Reader& ini, ProgramIniSettings& s) {
    std::string v = ini.PathValue("APP_HEADER_PATH");
    // The INI value comes without its extension: a value of FW/header stands for the file
    // FW/header.bin, and that full name is what gets checked and stored.
    if (v.empty() || !Exists(ini.Full(v) + ".bin")) {
        return Fail("Load App Header file fail.");
    }
    s.appHeaderFilePath = ini.Full(v) + ".bin";

    // One row per required image: its INI key, the log text for its failure, whether the stored
    // path stays relative to the program folder, and the settings member that receives it.
    struct ImageKey {
        const char* key;
        const char* failure;
        bool relative;
        std::string ProgramIniSettings::*field;
    };
    static const ImageKey kImages[] = {
        {"STD_FW_PATH", "Load standard firmware file fail.", false,
         &ProgramIniSettings::standardFirmwareFilePath},
        {"DFU_FW_PATH", "Load DFU firmware file fail.", true, &ProgramIniSettings::dfuRootFirmwareFilePath},
        {"ISP_BIN_PATH", "Load ISP bin file fail.", true, &ProgramIniSettings::ispBinFilePath},
        {"BOOT_HEADER_PATH", "Load boot header file fail.", true, &ProgramIniSettings::bootHeaderFilePath},
        {"BOOL_LOADER_PATH", "Load boot loader file fail.", true, &ProgramIniSettings::bootLoaderFilePath},
    };
    // The table order is the order of the checks, so moving a row changes which fields are filled
    // when one fails. Only an empty value ends the loop.
    for (const ImageKey& image : kImages) {
        v = ini.PathValue(image.key);
        if (v.empty()) {
            return Fail(image.failure);
        }
        s.*image.field = image.relative ? ini.RelativeImage(v) : ini.FullImage(v);
    }

    v = ini.PathValue("SN_TEMPLATE_FILE");
    if (v.empty() || !Exists(ini.Full(v))) {
        return Fail("Load serial number template file fail.");
    }
    s.serialNumberTemplateFilePath = ini.Full(v);

    // Leaving the key out is allowed, but a name without a file behind it is a failure.
    if (v = ini.PathValue("SUPPORT_BODY_LIST"); !v.empty()) {
        if (!Exists(ini.Full(v))) {
            return Fail("Load support body list file fail.");
        }
        s.supportBodyListFilePath = ini.Full(v);
    }
    s.specialSupportBodyListFilePaths = ini.List("SPECIAL_SUPPORT_BODY_LIST");

    v = ini.PathValue("VERSION_LIST");
    if (v.empty() || !Exists(ini.Full(v))) {
        return Fail("Load Version List file fail.");
    }
    s.versionListFilePath = ini.Full(v);
    s.specialVersionListFilePaths = ini.List("SPECIAL_VERSION_LIST");

    // The array size sets the key range, here MULTI_BIN0_FILE to MULTI_BIN8_FILE. A key without a
    // value leaves its slot untouched and the numbering goes on, so gaps are allowed.
    for (size_t i = 0; i < s.multiBinFilePaths.size(); ++i) {
        const std::string key = "MULTI_BIN" + std::to_string(i) + "_FILE";
        if (v = ini.PathValue(key.c_str()); !v.empty()) {
            s.multiBinFilePaths[i] = ini.FullImage(v);
        }
    }
    for (size_t i = 0; i < s.configurationDataFilePaths.size(); ++i) {
        const std::string key = "CONFIG_DATA" + std::to_string(i) + "_FILE";
        if (v = ini.PathValue(key.c_str()); !v.empty()) {
            s.configurationDataFilePaths[i] = ini.FullImage(v);
        }
    }

    // The position of a language here is its index in the settings arrays, and
    // ApplyProgramIniSettings lists its setters in the same order. With index 1 the keys end in TC
    // and the path goes to the TC setter; reordering one side alone would swap the languages.
    static const char* const kLanguages[] = {"EN", "TC", "SC"};
    for (size_t i = 0; i < 3; ++i) {
        const std::string language = kLanguages[i];
        s.userGuideFilePaths[i] = ini.Document(("USER_GUIDE_" + language).c_str());
        s.massProductionUserGuideFilePaths[i] = ini.Document(("USER_GUIDE_FUSEWRIGHTMP_" + language).c_str());
    }
    for (size_t i = 0; i < 3; ++i) {
        s.troubleshootingGuideFilePaths[i] =
            ini.Document((std::string("TROUBLESHOOTING_GUIDE_") + kLanguages[i]).c_str());
    }
    for (size_t i = 0; i < 3; ++i) {
        s.noticeForAutoLoaderFilePaths[i] =
            ini.Document((std::string("NOTICE_FOR_AUTO_LOADER_") + kLanguages[i]).c_str());
    }
    s.writerCheckListFilePath = ini.Document("WRITER_CHECK_LIST");

    if (v = ini.PathValue("HINT_PIC_PATH"); !v.empty()) {
        s.hintPicFilePath = ini.Full(v);
    }
    // The picture is looked up inside hintPicFilePath, so HINT_PIC_PATH has to be read first. The
    // field receives folder, "/" and name together, or an empty string when that file does not
    // exist.
    if (v = ini.PathValue("HINT_PIC_DEFAULT_FILENAME"); !v.empty()) {
        const std::string picture = s.hintPicFilePath + "/" + v;
        s.hintPicDefaultFileName = Exists(picture) ? picture : std::string();
    }
    return 0;
}

}  // namespace

std::string ProgramIniPath(const std::string& programFolder) {
    return programFolder + "DeviceInfo/Fusewright.ini";
}

void ParsePartValue(const std::string& value, int slot, tagPartInfoHeader& partInfo) {
    engine::ParsePartInfoValue(value, slot, partInfo);
}

uint32_t LoadFusewrightIniFile(const std::string& programFolder, ProgramIniSettings& settings) {
    Log(1, "=> CFusewrightDlg::OnLoadFusewrightINIFile()");
    const std::string path = ProgramIniPath(programFolder);
    const Reader ini(programFolder, path);
    uint32_t result = ReadOption(ini, settings);
    if (result == 0) {
        result = ReadFile(ini, settings);
    }
    // The part table is read only after both sections succeeded. The keys run from PART_00 upwards
    // with two digits, and a key without a value leaves its slot as the caller passed it.
    if (result == 0) {
        char key[16];
        for (int i = 0; i < tagPartInfoHeader::kPartCount; ++i) {
            std::snprintf(key, sizeof key, "PART_%02d", i);
            if (const std::string v = ini.Value("APPPART", key); !v.empty()) {
                ParsePartValue(v, i, settings.partInfo);
            }
        }
    }
    Log(1, "<= CFusewrightDlg::OnLoadFusewrightINIFile(), i32RetVal = 0x%08X", result);
    return result;
}

uint32_t SaveFusewrightIniFile(const std::string& programFolder, const std::string& bodyName) {
    Log(1, "=> CFusewrightDlg::OnSaveFusewrightINIFile()");
    C_CLElementArray<C_CLString> pieces;
    // Only the piece before the first "/" is remembered: "A/B" is saved as "A". With no piece at
    // all an empty value is written, which ReadOption later treats as no body.
    CFusewrightCommon::Current().SplitString(C_CLString(bodyName), "/", pieces);
    const std::string first = pieces.GetCount() > 0 ? std::string(pieces.GetAt(0)) : std::string();
    const std::string path = ProgramIniPath(programFolder);
    if (!platform::WritePrivateProfileString("OPTION", "BODY_NAME", first.c_str(), path.c_str())) {
        Log(2, "**** Save body name to %s fail. ****", path.c_str());
    }
    Log(1, "<= CFusewrightDlg::OnSaveFusewrightINIFile(), i32RetVal = 0x%08X", 0u);
    return 0;
}

}  // namespace fusewright

#include "engine/agent/FusewrightAgent.h"

namespace fusewright {

// Most setters are called even with an empty value, which then goes to the agent as it is. The
// body name, the boot header and the two special lists are the exceptions: when unset or empty
// they are not passed on, so the agent keeps what it had.
void ApplyProgramIniSettings(const ProgramIniSettings& s, C_FusewrightAgent& agent) {
    const auto text = [](const std::string& value) { return C_CLString(value); };
    const auto list = [](const std::vector<std::string>& paths) {
        TextList out;
        for (const std::string& path : paths) {
            out.Add(C_CLString(path));
        }
        return out;
    };
    if (s.bodyName) {
        agent.SetBodyName(text(*s.bodyName));
    }
    agent.SetSpecialOptionFlag(s.specialOptionFlag);
    agent.SetDFUFirmwareVersion(s.dfuFirmwareVersion);
    agent.SetAppHeaderFilePath(text(s.appHeaderFilePath));
    agent.SetStandardFirmwareFilePath(text(s.standardFirmwareFilePath));
    agent.SetDFURootFirmwareFilePath(text(s.dfuRootFirmwareFilePath));
    agent.SetISPBinFilePath(text(s.ispBinFilePath));
    if (!s.bootHeaderFilePath.empty()) {
        agent.SetBootHeaderFilePath(text(s.bootHeaderFilePath));
    }
    agent.SetBootLoaderFilePath(text(s.bootLoaderFilePath));
    agent.SetSerialNumberTemplateFilePath(text(s.serialNumberTemplateFilePath));
    agent.SetSupportBodyListFilePath(text(s.supportBodyListFilePath));
    if (!s.specialSupportBodyListFilePaths.empty()) {
        agent.SetSpecialSupportBodyFileFilePath(list(s.specialSupportBodyListFilePaths));
    }
    agent.SetVersionListFilePath(text(s.versionListFilePath));
    if (!s.specialVersionListFilePaths.empty()) {
        agent.SetSpecialVersionListFilePath(list(s.specialVersionListFilePaths));
    }
    using PathSetter = int32_t (C_FusewrightAgent::*)(const C_CLString&);
    // The position in the table is the index into multiBinFilePaths, so the setters must stay in
    // number order and must not outnumber the array's nine entries. kConfigData follows the same
    // rule with five.
    static const PathSetter kMultiBin[] = {
        &C_FusewrightAgent::SetMultiBin0FilePath, &C_FusewrightAgent::SetMultiBin1FilePath,
        &C_FusewrightAgent::SetMultiBin2FilePath, &C_FusewrightAgent::SetMultiBin3FilePath,
        &C_FusewrightAgent::SetMultiBin4FilePath, &C_FusewrightAgent::SetMultiBin5FilePath,
        &C_FusewrightAgent::SetMultiBin6FilePath, &C_FusewrightAgent::SetMultiBin7FilePath,
        &C_FusewrightAgent::SetMultiBin8FilePath};
    static const PathSetter kConfigData[] = {
        &C_FusewrightAgent::SetConfigurationData0FilePath, &C_FusewrightAgent::SetConfigurationData1FilePath,
        &C_FusewrightAgent::SetConfigurationData2FilePath, &C_FusewrightAgent::SetConfigurationData3FilePath,
        &C_FusewrightAgent::SetConfigurationData4FilePath};
    // Rows are kinds of document, columns the languages EN, TC and SC. The rows must match the
    // order of the documents array below, which supplies the paths.
    static const PathSetter kDocuments[4][3] = {
        {&C_FusewrightAgent::SetUserGuideENFilePath, &C_FusewrightAgent::SetUserGuideTCFilePath,
         &C_FusewrightAgent::SetUserGuideSCFilePath},
        {&C_FusewrightAgent::SetFusewrightMPUserGuideENFilePath,
         &C_FusewrightAgent::SetFusewrightMPUserGuideTCFilePath,
         &C_FusewrightAgent::SetFusewrightMPUserGuideSCFilePath},
        {&C_FusewrightAgent::SetTroubleshootingGuideENFilePath,
         &C_FusewrightAgent::SetTroubleshootingGuideTCFilePath,
         &C_FusewrightAgent::SetTroubleshootingGuideSCFilePath},
        {&C_FusewrightAgent::SetNoticeForAutoLoaderENFilePath,
         &C_FusewrightAgent::SetNoticeForAutoLoaderTCFilePath,
         &C_FusewrightAgent::SetNoticeForAutoLoaderSCFilePath}};
    size_t next = 0;
    for (const PathSetter set : kMultiBin) {
        (agent.*set)(text(s.multiBinFilePaths[next++]));
    }
    // The counter is shared by both loops and has to start again at 0 for the second array.
    next = 0;
    for (const PathSetter set : kConfigData) {
        (agent.*set)(text(s.configurationDataFilePaths[next++]));
    }
    const std::array<std::string, 3>* documents[4] = {
        &s.userGuideFilePaths, &s.massProductionUserGuideFilePaths, &s.troubleshootingGuideFilePaths,
        &s.noticeForAutoLoaderFilePaths};
    // Kind 2 with language 1, for example, passes troubleshootingGuideFilePaths[1] to the TC
    // troubleshooting setter.
    for (size_t kind = 0; kind < 4; ++kind) {
        size_t language = 0;
        for (const PathSetter set : kDocuments[kind]) {
            (agent.*set)(text((*documents[kind])[language++]));
        }
    }
    agent.SetWriterCheckListFilePath(text(s.writerCheckListFilePath));
    agent.SetHintPicFilePath(text(s.hintPicFilePath));
    agent.SetHintPicDefaultFileName(text(s.hintPicDefaultFileName));
}

}  // namespace fusewright
