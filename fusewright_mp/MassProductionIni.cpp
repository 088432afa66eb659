/*
 * Reads the package's program INI file and passes its values to the agent. LoadWriterIni takes the
 * firmware version first, then lets ReadFile handle the image paths, and reads the parts only when
 * ReadFile returned 0. Setters are called as the values are read, so a failure leaves the earlier
 * ones in effect. Required keys end the load when empty, while the numbered image keys are
 * optional.
 */
#include "fusewright_mp/MassProductionIni.h"

#include <algorithm>
#include <cstdio>

#include "engine/agent/FusewrightAgent.h"
#include "engine/agent/ProgramIniValues.h"
#include "foundation/common/FileHelpers.h"
#include "foundation/common/TextHelpers.h"
#include "fusewright_mp/LanguageFile.h"
#include "fusewright_mp/MPLog.h"

namespace fusewright_mp {
namespace {

bool Exists(const std::string& path) {
    return foundation::FileExists(path.c_str()) != 0;
}

using Reader = engine::ProgramIniReader;

// Every failed key gives the same code, so the logged text is the only sign of which one it was.
uint32_t Fail(const char* text) {
    Log(2, "<= %s", text);
    return kLoadFileFailed;
}

uint32_t ReadFile(const Reader& ini, C_FusewrightAgent& agent) {
    std::string v = ini.PathValue("APP_HEADER_PATH");
    // The INI value has no extension: app stands for app.bin in the reader's folder. This is the
    // only image whose existence is tested here; the later required keys are tested just for an
    // empty value.
    if (v.empty() || !Exists(ini.Folder() + v + ".bin")) {
        return Fail("Load App Header file fail.");
    }
    agent.SetAppHeaderFilePath(C_CLString(ini.Folder() + v + ".bin"));

    if (v = ini.PathValue("STD_FW_PATH"); v.empty()) {
        return Fail("Load standard firmware file fail.");
    }
    agent.SetStandardFirmwareFilePath(C_CLString(ini.FullImage(v)));

    struct RelativeKey {
        const char* key;
        const char* failure;
        int32_t (C_FusewrightAgent::*setter)(const C_CLString&);
    };
    // Row order is reading order and decides which failure is logged when several keys are empty.
    // With DFU_FW_PATH set and BOOT_HEADER_PATH empty, the agent already has the DFU path when the
    // load ends, and the boot loader key is not read.
    static const RelativeKey kRelative[] = {
        {"DFU_FW_PATH", "Load DFU firmware file fail.", &C_FusewrightAgent::SetDFURootFirmwareFilePath},
        {"BOOT_HEADER_PATH", "Load boot header file fail.", &C_FusewrightAgent::SetBootHeaderFilePath},
        {"BOOL_LOADER_PATH", "Load boot loader file fail.", &C_FusewrightAgent::SetBootLoaderFilePath},
    };
    for (const RelativeKey& key : kRelative) {
        if (v = ini.PathValue(key.key); v.empty()) {
            return Fail(key.failure);
        }
        (agent.*key.setter)(C_CLString(ini.RelativeImage(v)));
    }

    using Setter = int32_t (C_FusewrightAgent::*)(const C_CLString&);
    // The position in the array is the number in the key, MULTI_BIN0_FILE to MULTI_BIN8_FILE, so
    // reordering the rows would hand files to the wrong setters.
    static const Setter kMultiBin[] = {
        &C_FusewrightAgent::SetMultiBin0FilePath, &C_FusewrightAgent::SetMultiBin1FilePath,
        &C_FusewrightAgent::SetMultiBin2FilePath, &C_FusewrightAgent::SetMultiBin3FilePath,
        &C_FusewrightAgent::SetMultiBin4FilePath, &C_FusewrightAgent::SetMultiBin5FilePath,
        &C_FusewrightAgent::SetMultiBin6FilePath, &C_FusewrightAgent::SetMultiBin7FilePath,
        &C_FusewrightAgent::SetMultiBin8FilePath,
    };
    // Matched by position in the same way, to CONFIG_DATA0_FILE up to CONFIG_DATA4_FILE.
    static const Setter kConfigData[] = {
        &C_FusewrightAgent::SetConfigurationData0FilePath, &C_FusewrightAgent::SetConfigurationData1FilePath,
        &C_FusewrightAgent::SetConfigurationData2FilePath, &C_FusewrightAgent::SetConfigurationData3FilePath,
        &C_FusewrightAgent::SetConfigurationData4FilePath,
    };
    for (size_t i = 0; i < std::size(kMultiBin); ++i) {
        const std::string key = "MULTI_BIN" + std::to_string(i) + "_FILE";
        // An empty value makes no setter call, so the agent keeps whatever path it had for this
        // number.
        if (v = ini.PathValue(key.c_str()); !v.empty()) {
            const Setter setter = kMultiBin[i];
            (agent.*setter)(C_CLString(ini.FullImage(v)));
        }
    }
    for (size_t i = 0; i < std::size(kConfigData); ++i) {
        const std::string key = "CONFIG_DATA" + std::to_string(i) + "_FILE";
        if (v = ini.PathValue(key.c_str()); !v.empty()) {
            const Setter setter = kConfigData[i];
            (agent.*setter)(C_CLString(ini.FullImage(v)));
        }
    }
    return 0;
}

}  // namespace

uint32_t LoadWriterIni(const std::string& programFolder, C_FusewrightAgent& agent,
                       tagPartInfoHeader& header) {
    Log(2, "=> CFusewrightMPDlg::LoadWriterIni()");
    // Reset before the file is looked for, so a failed load cannot leave the caller with the parts
    // of an earlier one.
    header = tagPartInfoHeader();
    const std::string path = programFolder + "DeviceInfo/Fusewright.ini";
    const Reader ini(programFolder, path);
    uint32_t result = 0;
    if (!Exists(path)) {
        result = kLoadFileFailed;
    } else {
        if (const std::string version = ini.Value("OPTION", "DFU_VERSION"); !version.empty()) {
            // Set before the paths are read, so the version reaches the agent even when ReadFile
            // fails. The cast keeps the low 16 bits.
            agent.SetDFUFirmwareVersion(static_cast<uint16_t>(foundation::StringToUInt(version.c_str())));
        }
        result = ReadFile(ini, agent);
    }
    if (result == 0) {
        char key[16];
        for (int i = 0; i < tagPartInfoHeader::kPartCount; ++i) {
            // Two decimal digits: index 3 reads PART_03. An absent part is skipped, and later
            // indexes are still read.
            std::snprintf(key, sizeof key, "PART_%02d", i);
            if (const std::string v = ini.Value("APPPART", key); !v.empty()) {
                engine::ParsePartInfoValue(v, i, header);
            }
        }
        // Runs after the loop so that the header is filled by then, and also when no part was
        // found.
        agent.SetPartInfoHeader(&header);
    }
    Log(2, "<= CFusewrightMPDlg::LoadWriterIni(), dwRetVal = 0x%08X", result);
    return result;
}

}  // namespace fusewright_mp
