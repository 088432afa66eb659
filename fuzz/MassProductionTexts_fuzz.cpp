// The mass-production program's language file and program INI subset: any file reads to success
// or the one failure code, every message-table entry keeps the conversion specifiers of its
// built-in text, every label text handed on keeps its format, and every part slot holds a part
// name or nothing.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/agent/FusewrightAgent.h"
#include "engine/agent/PartNameList.h"
#include "fusewright_mp/ConversionFormats.h"
#include "fusewright_mp/LanguageFile.h"
#include "fusewright_mp/MassProductionIni.h"
#include "fusewright_mp/MessageTable.h"
#include "fuzz/FuzzSupport.h"
#include "platform/base/AsciiCase.h"

namespace {

using fusewright_mp::CMessageTable;

// The path keeps its trailing slash because callers append names such as "DeviceInfo/Language.ini"
// straight to it. AppHeader.bin exists so that the first seed's APP_HEADER_PATH, written with a
// backslash and no extension, has a file of that name in the folder.
std::string Folder() {
    const std::string folder = fwfuzz::Scratch("mp-texts/");
    std::filesystem::create_directories(folder + "DeviceInfo");
    fwfuzz::WriteFile(folder + "DeviceInfo/AppHeader.bin", "x");
    return folder;
}

// Case is ignored, so a slot passes whether it holds the list's spelling or the file's own, as
// with "serial_number" in the first seed.
bool KnownPart(const std::string& name) {
    for (const char* known : engine::kPartNameList) {
        if (base::EqualNoCase(name, known)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Each seed is read both as the language file and as the INI, so the first one carries the
// sections of both. The second gives entry 0 the specifiers "%s %n" and entry 1 no text at all.
std::vector<std::string> fwfuzz::Seeds() {
    return {
        "[0x0409]\nCOUNT=0x4\n00000=2,0x10,\"IDs differ\"\n00001=1,1149,\"Start\"\n00002=2,4,\"%d ms\"\n"
        "00003=1,1148, \"Sum %08X\"\n"
        "[OPTION]\nDFU_VERSION=0x107\n[FILE]\nAPP_HEADER_PATH=DeviceInfo\\AppHeader\nSTD_FW_PATH=F\\S\n"
        "DFU_FW_PATH=F\\D\nBOOT_HEADER_PATH=F\\H\nBOOL_LOADER_PATH=F\\L\nMULTI_BIN3_FILE=F\\M3\n"
        "[APPPART]\nPART_00=APPHEADER,0x01,0x0\nPART_09=FOO,0x1,0x2\nPART_29=serial_number,0xFFF,0x123456789\n",
        "[0x0409]\nCOUNT=2\n00000=2,11,\"%s %n\"\n00001=2,26\n",
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Made once per process; later runs only overwrite the two files in it.
    static const std::string folder = Folder();
    const std::string text(reinterpret_cast<const char*>(data), size);
    fwfuzz::WriteFile(folder + "DeviceInfo/Language.ini", text);
    fwfuzz::WriteFile(folder + "DeviceInfo/Fusewright.ini", text);

    CMessageTable table;
    // 1033 is 0x0409, the section name the seeds use. The callback checks each label text as it is
    // handed over.
    const uint32_t language = fusewright_mp::LoadLanguageTable(folder, 1033, table, [](int id, const std::string& s) {
        if (id >= fusewright_mp::kTopSideMarkLabel && id <= fusewright_mp::kCheckSumLabel) {
            // Indexed by the id's distance from kTopSideMarkLabel, so the order here must follow
            // the label ids, and the range test above keeps the index from going negative.
            static const char* const kFormats[] = {fusewright_mp::kTopSideMarkFormat,
                                                   fusewright_mp::kProgramFileNameFormat,
                                                   fusewright_mp::kCheckSumFormat};
            FW_FUZZ_CHECK(fusewright_mp::SameConversionSpecifiers(s, kFormats[id - fusewright_mp::kTopSideMarkLabel]),
                          "a label format changed: " + fwfuzz::Printable(s));
        }
    });
    FW_FUZZ_CHECK(language == 0 || language == fusewright_mp::kLoadFileFailed, "an unknown language result");
    // Runs after a failed load too: a file given up halfway must still leave every entry with its
    // built-in specifiers.
    for (int i = 0; i < CMessageTable::kCount; ++i) {
        FW_FUZZ_CHECK(fusewright_mp::SameConversionSpecifiers(table.Get(i), CMessageTable::BuiltIn(i)),
                      "a message changed its format: " + fwfuzz::Printable(table.Get(i)));
    }

    // Fresh objects for each input, so no part name is carried over from an earlier run.
    C_FusewrightAgent agent;
    tagPartInfoHeader header;
    const uint32_t ini = fusewright_mp::LoadWriterIni(folder, agent, header);
    FW_FUZZ_CHECK(ini == 0 || ini == fusewright_mp::kLoadFileFailed, "an unknown INI result");
    for (const C_CLString& name : header.PartName) {
        FW_FUZZ_CHECK(name.empty() || KnownPart(name), "a slot holds no part name: " + fwfuzz::Printable(name));
    }
    return 0;
}
