// Build tool: makes the generated files of the sample set.
//
//     fw-make-sample-data writer-hdb PLAIN HDB VERSION
//         the firmware image PLAIN as a writer HDB file (kind 0x108) of that HDB version
//     fw-make-sample-data version-list SOURCE OUT FIRMWARE_FOLDER
//         the version list SOURCE with the byte sum of each listed firmware's HDB file filled in
//     fw-make-sample-data sample-program BODY OUT
//         a small program image that the body described by the plain file BODY accepts: the check
//         pattern and option-tool tag (with a ZT200 image's option bytes) in place, the reserved
//         areas blank, the security fuse not asked for; stored bit-reversed when the body keeps
//         its images so. Fails on a body that contradicts itself, its operation mode asking for an
//         action its switches turn off among them
//     fw-make-sample-data sample-hdb BODY PROGRAM OUT
//         the program image PROGRAM as the HDB file of a body whose Load File opens on HDB files:
//         a plain HDB (kind 0), saved by the common object's HDB save, whose body field holds the
//         name of the body described by BODY (the name the main window selects it by), so that
//         Load File takes it for that body and unpacks PROGRAM's bytes as they are. PROGRAM is the
//         sample program as stored: Load File reverses the bits of an unpacked image for a body
//         that keeps its images so, as it does a plain one, so both give one working copy
//
// The HDB files carry the built-in passwords (a settings file of the build machine is not
// consulted), so the set is the same everywhere.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "engine/actions/OperationModes.h"
#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/hdb/FusewrightHeaderBinFile.h"
#include "engine/hdb/QVBinaryHeader.h"
#include "foundation/common/FileHelpers.h"
#include "foundation/common/SumRV.h"
#include "platform/SafeSave.h"
#include "platform/TextFile.h"

namespace {

int Fail(const std::string& text) {
    std::fprintf(stderr, "fw-make-sample-data: %s\n", text.c_str());
    return 1;
}

bool ParseNumber(const std::string& text, uint32_t& value) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* begin = text.data() + (hex ? 2 : 0);
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(begin, end, value, hex ? 16 : 10);
    return error == std::errc() && last == end && begin != end;
}

int WriterHdb(const std::string& plain, const std::string& hdb, const std::string& versionText) {
    uint32_t version = 0;
    if (!ParseNumber(versionText, version)) {
        return Fail("bad version '" + versionText + "'");
    }
    CFusewrightHeaderBinFile file;
    file.SetBinFilePath(plain.c_str());
    file.GetHeader().SetHDBType(C_QVBinaryHeader::kTypeWriterConfiguration);
    file.GetHeader().SetHDBVersion(version);
    tagWriterInfoRecord record;
    record.byMarker = tagWriterInfoRecord::kMarker;
    file.SetWriterInfoRecord(record);
    std::remove(hdb.c_str());
    if (file.Save(hdb.c_str(), 1) != 1) {
        std::remove(hdb.c_str());
        return Fail("cannot make " + hdb + " from " + plain);
    }
    return 0;
}

// Entries of [FIRMWAREVERSION] are "VERSION_nnnn=name,version,sum"; the sum of each is replaced.
int VersionList(const std::string& source, const std::string& out, const std::string& firmware) {
    std::string text;
    if (platform::ReadTextFile(source, text) != platform::ReadStatus::Ok) {
        return Fail("cannot read " + source);
    }
    std::istringstream lines(text);
    std::string result;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("VERSION_", 0) == 0 && line.rfind("VERSION_COUNT", 0) != 0) {
            const size_t equals = line.find('=');
            const size_t comma = line.find(',', equals);
            const size_t last = line.rfind(',');
            if (equals == std::string::npos || comma == std::string::npos || last == comma) {
                return Fail("bad entry '" + line + "' in " + source);
            }
            const std::string name = line.substr(equals + 1, comma - equals - 1);
            uint32_t sum = 0;
            if (C_SumRV::GetFileByteSum((firmware + "/" + name + ".hdb").c_str(), &sum, 0,
                                        C_SumRV::kToEndOfFile) == 0) {
                return Fail("cannot read the firmware " + name + ".hdb in " + firmware);
            }
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%X", sum);
            line = line.substr(0, last + 1) + hex;
        }
        result += line + "\n";
    }
    if (!platform::SaveFile(out, result)) {
        return Fail("cannot write " + out);
    }
    return 0;
}

// A recognisable program: every byte differs from its neighbours, and no blank runs.
uint8_t ProgramByte(uint32_t offset) {
    return static_cast<uint8_t>((offset * 7 + (offset >> 8) + 0x21) & 0xFF);
}

int SampleProgram(const std::string& bodyPath, const std::string& out) {
    C_WriterDaughterBoardInfo body;
    body.Load(bodyPath.c_str());
    const uint32_t codeSize = body.GetCodeSize();
    const uint32_t offset = body.GetStandAloneCodeOffset();
    if (codeSize == 0 || offset >= codeSize) {
        return Fail(bodyPath + " gives no room for a program");
    }
    // Small, and longer than the part the stand-alone program leaves out.
    uint32_t size = std::min<uint32_t>(codeSize, std::max<uint32_t>(0x1000, offset + 0x400));
    std::vector<uint8_t> image(size);
    for (uint32_t i = 0; i < size; ++i) {
        image[i] = ProgramByte(i);
    }
    const auto put = [&image](uint32_t at, uint8_t value) {
        if (at < image.size()) {
            image[at] = value;
        }
    };
    const uint32_t securityAddress = body.GetSecurityAddress();
    const uint8_t securityBit = body.GetSecurityBitPos();
    const auto securityAsked = [&] {
        if (body.GetSecurityEnable() == 0 || securityAddress >= image.size()) {
            return false;
        }
        return securityBit >= 8 ? image[securityAddress] == 0
                                : (image[securityAddress] >> securityBit & 1) == 0;
    };
    if (securityAsked()) {
        put(securityAddress,
            securityBit >= 8 ? 0xFF : static_cast<uint8_t>(image[securityAddress] | 1u << securityBit));
    }
    const C_CLArray<tagReservedInfo*>& reserved = body.GetReservedList();
    for (int r = 0; r < reserved.GetCount(); ++r) {
        const tagReservedInfo& area = *reserved.GetAt(r);
        for (uint32_t i = 0; i < area.length; ++i) {
            put(area.offset + i, static_cast<uint8_t>(area.fill));
        }
    }
    if (body.GetNeedCheckBinTag() == 1) {
        // Converted as the ZT200 tool converts an image for series A at 2.1V without security: the
        // option bytes set, but for the bits of the series (0x808 bits 2-3: 1, 0), the voltage
        // (bits 5-6: 1, 0) and security (0x809 bit 7: 1), then the tag.
        put(0x806, 0xFF);
        put(0x807, 0xFF);
        put(0x808, 0xB7);
        put(0x809, 0xFF);
        put(0x818, 0x03);
        put(0x819, 0x18);
    } else if (body.GetNeedCheckBinTag() == 2) {
        put(0x3F0, 0x9A);
        put(0x3F1, 0x87);
    }
    for (const tagCheckPattern& pattern : body.GetCheckPatterns()) {
        if (pattern.address >= image.size()) {
            return Fail(bodyPath + ": the pattern at " + std::to_string(pattern.address) +
                        " lies beyond the sample");
        }
        image[pattern.address] = pattern.value;
    }
    // The data must not contradict itself: a pattern over a reserved area or the fuse would make
    // an image the body refuses.
    for (int r = 0; r < reserved.GetCount(); ++r) {
        const tagReservedInfo& area = *reserved.GetAt(r);
        for (uint32_t i = 0; i < area.length && area.offset + i < image.size(); ++i) {
            if (image[area.offset + i] != image[area.offset]) {
                return Fail(bodyPath + ": a check pattern lies in a reserved area");
            }
        }
    }
    if (securityAsked()) {
        return Fail(bodyPath + ": a check pattern asks for the security fuse");
    }
    // Nor may the mode the body starts in ask for an action its switches turn off: the main window
    // would tick it while the mass-production program leaves it out.
    const int mode = body.GetScribeIIOperationMode();
    if (mode < engine::kOperationModeCount && !engine::OperationModeAllowed(body, mode)) {
        return Fail(bodyPath + ": its operation mode " + std::to_string(mode) +
                    " asks for an action the body does not allow");
    }
    // The body checks the reversed copy it makes of every image: the file holds the image reversed.
    if (body.GetSupportBitReverse() != 0) {
        foundation::ReverseBitOrder(image.data(), image.data(), image.size());
    }
    std::remove(out.c_str());
    return platform::SaveFile(out, std::string(image.begin(), image.end())) ? 0 : Fail("cannot write " + out);
}

// Load File compares the header's body field with the selected body's name, which is the body's
// name text: a name longer than the field could never match.
int SampleHdb(const std::string& bodyPath, const std::string& program, const std::string& out) {
    C_WriterDaughterBoardInfo body;
    if (body.Load(bodyPath.c_str()) != 0) {
        return Fail("cannot load the body " + bodyPath);
    }
    const std::string name = body.GetDeviceNameText();
    if (name.empty() || name.size() > QVBinaryHeaderRecord::kBodyNameSize) {
        return Fail(bodyPath + ": the body's name '" + name + "' does not fit an HDB file's body field");
    }
    std::remove(out.c_str());
    CFusewrightCommon common;
    if (common.SaveToHDBFile(C_CLString(out), C_CLString(program), C_CLString(name)) != 1 ||
        foundation::FileExists(out.c_str()) == 0) {
        std::remove(out.c_str());
        return Fail("cannot make " + out + " from " + program);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "writer-hdb") {
        return WriterHdb(args[1], args[2], args[3]);
    }
    if (args.size() == 4 && args[0] == "version-list") {
        return VersionList(args[1], args[2], args[3]);
    }
    if (args.size() == 3 && args[0] == "sample-program") {
        return SampleProgram(args[1], args[2]);
    }
    if (args.size() == 4 && args[0] == "sample-hdb") {
        return SampleHdb(args[1], args[2], args[3]);
    }
    std::fprintf(stderr,
                 "usage: %s writer-hdb PLAIN HDB VERSION\n"
                 "       %s version-list SOURCE OUT FIRMWARE_FOLDER\n"
                 "       %s sample-program BODY OUT\n"
                 "       %s sample-hdb BODY PROGRAM OUT\n",
                 argv[0], argv[0], argv[0], argv[0]);
    return 2;
}
