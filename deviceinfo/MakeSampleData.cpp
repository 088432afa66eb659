// Build tool: makes the generated files of the sample set.
//
//     fw-make-sample-data writer-hdb PLAIN HDB VERSION
//         the firmware image PLAIN as a writer HDB file (kind 0x108) of that HDB version
//     fw-make-sample-data version-list SOURCE OUT FIRMWARE_FOLDER
//         the version list SOURCE with the byte sum of each listed firmware's HDB file filled in
//     fw-make-sample-data sample-program BODY OUT [TOOL_BODY]
//         a small program image that the body described by the plain file BODY accepts: the check
//         pattern and option-tool tag in place, the reserved areas blank, the security fuse not
//         asked for; stored bit-reversed when the body keeps its images so. With TOOL_BODY (ZT100A,
//         ZT200A, ZT300A, ZT400A or ZT500A), the image is also what that body's option tool takes
//         and converts: of the size the tool takes for it, with the option block the tool writes
//         with its options as it shows them, and the tool's conversion of it must pass the body's
//         checks too, its option bytes inside the part a download writes and its security bit the
//         one the body reads. Fails on a body that contradicts itself, its operation mode asking
//         for an action its switches turn off among them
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
#include <functional>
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

using Bytes = std::vector<uint8_t>;

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// Bytes at an offset of an image.
struct Span {
    uint32_t offset;
    Bytes bytes;
};

void Put(Bytes& image, const Span& span) {
    for (size_t i = 0; i < span.bytes.size(); ++i) {
        if (span.offset + i < image.size()) {
            image[span.offset + i] = span.bytes[i];
        }
    }
}

// An option tool as it treats the images of one of its bodies, every option as the tool shows it
// for the sample: what the sample carries of it, and the tool's conversion. Offsets and bytes are
// those of the file, which the tools read and write as they are, also for a body that keeps its
// images bit-reversed.
struct OptionTool {
    const char* body;  // the tool's body, named as the command line names it
    uint32_t size;     // the image size the tool takes for it; 0: any
    Span block;        // the option block with the options as the tool shows them
    // The sample holds the block: the tool reads it back, or the body's checks ask for its tag.
    bool sampleCarries;
    // The tool warns of a bank whose interrupt vectors are not bank 0's.
    bool bankVectors;
    std::vector<std::pair<uint32_t, uint32_t>> written;  // every range the conversion writes (offset, size)
    uint32_t securityAt;  // the byte and bit of the tool's security option, 0 for "Enable"
    uint8_t securityBit;
    std::function<Bytes(Bytes)> convert;
};

// ZT300 images: the interrupt vectors of every 32 KB bank are bank 0's.
constexpr uint32_t kZT300Bank = 0x8000, kZT300Vectors = 0x7FFA, kZT300VectorSize = 6;
void CopyZT300Vectors(Bytes& image) {
    for (uint32_t bank = kZT300Bank; bank + kZT300Vectors + kZT300VectorSize <= image.size();
         bank += kZT300Bank) {
        std::copy_n(image.begin() + kZT300Vectors, kZT300VectorSize, image.begin() + bank + kZT300Vectors);
    }
}

std::vector<std::pair<uint32_t, uint32_t>> ZT300Written() {
    std::vector<std::pair<uint32_t, uint32_t>> ranges{{0x3F0, 8}, {0x3FFE0, 16}};
    for (uint32_t bank = kZT300Bank; bank < 0x40000; bank += kZT300Bank) {
        ranges.emplace_back(bank + kZT300Vectors, kZT300VectorSize);
    }
    return ranges;
}

const std::vector<OptionTool>& OptionTools() {
    static const std::vector<OptionTool> tools = [] {
        std::vector<OptionTool> list;
        // ZT100A, every option 0: the block written at 0x47F0 of a copy extended with zeros to
        // 0x4800 bytes; security "0 : Enable" in byte 8 bit 0.
        const Span zt100{
            0x47F0,
            {0x00, 0x0F, 0x1F, 0x00, 0x03, 0xE0, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x5A}};
        list.push_back({"ZT100A", 0, zt100, false, false, {{0x47F0, 16}}, 0x47F8, 0, [zt100](Bytes image) {
                            image.resize(std::max<size_t>(image.size(), 0x4800), 0x00);
                            Put(image, zt100);
                            return image;
                        }});
        // Series ZT200A at 2.1V without security: the option bytes set, but for the bits of the
        // series (0x808 bits 2-3: 1, 0), the voltage (bits 5-6: 1, 0) and security (0x809 bit 7:
        // 1), then the tag; the copy keeps the source's size.
        const Span zt200{0x806, {0xFF, 0xFF, 0xB7, 0xFF}};
        list.push_back(
            {"ZT200A", 0, zt200, true, false, {{0x806, 4}, {0x818, 2}}, 0x809, 7, [zt200](Bytes image) {
                 Put(image, zt200);
                 Put(image, {0x818, {0x03, 0x18}});
                 return image;
             }});
        // ZT300A, the tool's defaults (LVREN forced to 0): a 0x40000-byte copy, 0xFF after the
        // source, with the block, the body's name at 0x3FFE0 and bank 0's vectors in every bank;
        // SECURITY in byte 7 bit 7.
        const Span zt300{0x3F0, {0x9A, 0x87, 0x81, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}};
        list.push_back(
            {"ZT300A", 0x18000, zt300, true, true, ZT300Written(), 0x3F7, 7, [zt300](Bytes image) {
                 image.resize(0x40000, 0xFF);
                 Put(image, zt300);
                 Put(image, {0x3FFE0, {'Z', 'T', '3', '0', '0', 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
                 CopyZT300Vectors(image);
                 return image;
             }});
        // ZT400A, every option 0: a copy of 0x8000 bytes with the block at 0x3FE0; SECURE, inverted,
        // in byte 11 bit 7.
        const Span zt400{0x3FE0, {0x9A, 0x87, 0x00, 0x18, 0xF9, 0xC7, 0xF0, 0x00, 0xC3, 0x00, 0x38, 0xFF}};
        list.push_back(
            {"ZT400A", 0x8000, zt400, true, false, {{0x3FE0, 12}}, 0x3FEB, 7, [zt400](Bytes image) {
                 image.resize(0x8000, 0xFF);
                 Put(image, zt400);
                 return image;
             }});
        // ZT500A: the options read from the image's first byte and written back into the copy's,
        // bits 7-3 set; security in bit 0.
        list.push_back({"ZT500A", 0, {0, {}}, false, false, {{0, 1}}, 0, 0, [](Bytes image) {
                            if (!image.empty()) {
                                image[0] = static_cast<uint8_t>(0xF8 | (image[0] & 0x07));
                            }
                            return image;
                        }});
        return list;
    }();
    return tools;
}

const OptionTool* FindTool(const std::string& body) {
    for (const OptionTool& tool : OptionTools()) {
        if (body == tool.body) {
            return &tool;
        }
    }
    return nullptr;
}

// What the program checks of a file: the file itself, bit-reversed for a body that keeps its images so.
Bytes WorkingCopy(const C_WriterDaughterBoardInfo& body, Bytes file) {
    if (body.GetSupportBitReverse() != 0) {
        foundation::ReverseBitOrder(file.data(), file.data(), file.size());
    }
    return file;
}

// Why Load File refuses a working copy for the body, as it checks the option-tool tag, the
// patterns, the size, the reserved areas and the stand-alone offset; empty when it takes it.
std::string Refusal(const C_WriterDaughterBoardInfo& body, const Bytes& image) {
    const auto holds = [&image](uint32_t at, std::initializer_list<uint8_t> bytes) {
        return at + bytes.size() <= image.size() &&
               std::equal(bytes.begin(), bytes.end(), image.begin() + at);
    };
    if ((body.GetNeedCheckBinTag() == 1 && !holds(0x818, {0x03, 0x18})) ||
        (body.GetNeedCheckBinTag() == 2 && !holds(0x3F0, {0x9A, 0x87}))) {
        return "it lacks the option tool's tag";
    }
    for (const tagCheckPattern& pattern : body.GetCheckPatterns()) {
        if (pattern.address >= image.size() || image[pattern.address] != pattern.value) {
            return "it does not hold the check pattern at " + Hex(pattern.address);
        }
    }
    if (image.size() > body.GetCodeSize()) {
        return "it is longer than the body's memory";
    }
    const C_CLArray<tagReservedInfo*>& reserved = body.GetReservedList();
    for (int r = 0; r < reserved.GetCount(); ++r) {
        const tagReservedInfo& area = *reserved.GetAt(r);
        for (uint32_t i = 0; i < area.length && area.offset + i < image.size(); ++i) {
            if (image[area.offset + i] != image[area.offset]) {
                return "its reserved area at " + Hex(area.offset) + " holds data";
            }
        }
    }
    if (image.size() <= body.GetStandAloneCodeOffset()) {
        return "it is not longer than the stand-alone offset";
    }
    return "";
}

// Whether a working copy asks for the security fuse: the bit is 0, or with bit number 8 the byte.
bool SecurityRequested(const C_WriterDaughterBoardInfo& body, const Bytes& image) {
    const uint32_t at = body.GetSecurityAddress();
    if (body.GetSecurityEnable() == 0 || at >= image.size()) {
        return false;
    }
    const uint8_t bit = body.GetSecurityBitPos();
    return bit >= 8 ? image[at] == 0 : (image[at] >> bit & 1) == 0;
}

// The tool's conversion of the sample file must load and download as the sample does: its bytes
// left alone by the reserved areas and inside the part a download writes, its security option the
// fuse the body reads.
std::string ToolContradiction(const C_WriterDaughterBoardInfo& body, const OptionTool& tool,
                              const Bytes& file) {
    const std::string name = std::string("the ") + tool.body + " option tool's ";
    const C_CLArray<tagReservedInfo*>& reserved = body.GetReservedList();
    for (const auto& [offset, size] : tool.written) {
        for (int r = 0; r < reserved.GetCount(); ++r) {
            const tagReservedInfo& area = *reserved.GetAt(r);
            if (offset < area.offset + area.length && area.offset < offset + size) {
                return "the reserved area at " + Hex(area.offset) + " covers " + name + "bytes at " +
                       Hex(offset);
            }
        }
        if (offset < body.GetStandAloneCodeOffset()) {
            return name + "bytes at " + Hex(offset) +
                   " lie before the stand-alone offset, outside what a download writes";
        }
    }
    const Bytes converted = tool.convert(file);
    for (const bool enabled : {false, true}) {
        Bytes copy = converted;
        if (tool.securityAt < copy.size()) {
            const uint8_t mask = static_cast<uint8_t>(1u << tool.securityBit);
            copy[tool.securityAt] =
                static_cast<uint8_t>(enabled ? copy[tool.securityAt] & ~mask : copy[tool.securityAt] | mask);
        }
        const Bytes working = WorkingCopy(body, copy);
        const std::string refusal = Refusal(body, working);
        if (!refusal.empty()) {
            return "Load File would refuse " + name + "conversion: " + refusal;
        }
        if (body.GetSecurityEnable() != 0 && SecurityRequested(body, working) != enabled) {
            return name + "security " + (enabled ? "\"Enable\" is not" : "\"Disable\" is") +
                   " the security fuse the body reads";
        }
    }
    // With the options as the tool shows them, the conversion loads without a question.
    if (SecurityRequested(body, WorkingCopy(body, converted))) {
        return name + "conversion asks for the security fuse";
    }
    return "";
}

int SampleProgram(const std::string& bodyPath, const std::string& out, const std::string& toolBody) {
    const OptionTool* tool = nullptr;
    if (!toolBody.empty() && (tool = FindTool(toolBody)) == nullptr) {
        return Fail("no option tool converts images of " + toolBody);
    }
    C_WriterDaughterBoardInfo body;
    body.Load(bodyPath.c_str());
    const uint32_t codeSize = body.GetCodeSize();
    const uint32_t offset = body.GetStandAloneCodeOffset();
    if (codeSize == 0 || offset >= codeSize) {
        return Fail(bodyPath + " gives no room for a program");
    }
    // Small, and longer than the part the stand-alone program leaves out; of the size the option
    // tool takes where it takes one.
    uint32_t size = std::min<uint32_t>(codeSize, std::max<uint32_t>(0x1000, offset + 0x400));
    if (tool != nullptr && tool->size != 0) {
        if (tool->size > codeSize) {
            return Fail(bodyPath + ": the " + toolBody + " option tool's images do not fit the body");
        }
        size = tool->size;
    }
    Bytes image(size);
    for (uint32_t i = 0; i < size; ++i) {
        image[i] = ProgramByte(i);
    }
    // The image is made as the body checks it, and stored reversed at the end for a body that
    // checks the reversed copy of its files: what the file holds is put reversed here.
    const auto asChecked = [&body](Bytes bytes) { return WorkingCopy(body, std::move(bytes)); };
    if (tool != nullptr && tool->bankVectors) {
        CopyZT300Vectors(image);
    }
    if (SecurityRequested(body, image)) {
        const uint8_t bit = body.GetSecurityBitPos();
        image[body.GetSecurityAddress()] =
            bit >= 8 ? 0xFF : static_cast<uint8_t>(image[body.GetSecurityAddress()] | 1u << bit);
    }
    const C_CLArray<tagReservedInfo*>& reserved = body.GetReservedList();
    for (int r = 0; r < reserved.GetCount(); ++r) {
        const tagReservedInfo& area = *reserved.GetAt(r);
        for (uint32_t i = 0; i < area.length && area.offset + i < image.size(); ++i) {
            image[area.offset + i] = static_cast<uint8_t>(area.fill);
        }
    }
    if (tool != nullptr && tool->sampleCarries) {
        Put(image, {tool->block.offset, asChecked(tool->block.bytes)});
    }
    if (body.GetNeedCheckBinTag() == 1) {
        Put(image, {0x818, asChecked({0x03, 0x18})});
    } else if (body.GetNeedCheckBinTag() == 2) {
        Put(image, {0x3F0, asChecked({0x9A, 0x87})});
    }
    for (const tagCheckPattern& pattern : body.GetCheckPatterns()) {
        if (pattern.address >= image.size()) {
            return Fail(bodyPath + ": the pattern at " + std::to_string(pattern.address) +
                        " lies beyond the sample");
        }
        image[pattern.address] = pattern.value;
    }
    // The data must not contradict itself: a pattern over a reserved area, the tool's block or the
    // fuse would make an image the body refuses.
    if (const std::string refusal = Refusal(body, image); !refusal.empty()) {
        return Fail(bodyPath + ": Load File would refuse the sample: " + refusal);
    }
    if (SecurityRequested(body, image)) {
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
    const Bytes file = asChecked(image);
    if (tool != nullptr) {
        if (const std::string contradiction = ToolContradiction(body, *tool, file); !contradiction.empty()) {
            return Fail(bodyPath + ": " + contradiction);
        }
    }
    std::remove(out.c_str());
    return platform::SaveFile(out, std::string(file.begin(), file.end())) ? 0 : Fail("cannot write " + out);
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
    if ((args.size() == 3 || args.size() == 4) && args[0] == "sample-program") {
        return SampleProgram(args[1], args[2], args.size() == 4 ? args[3] : "");
    }
    if (args.size() == 4 && args[0] == "sample-hdb") {
        return SampleHdb(args[1], args[2], args[3]);
    }
    std::fprintf(stderr,
                 "usage: %s writer-hdb PLAIN HDB VERSION\n"
                 "       %s version-list SOURCE OUT FIRMWARE_FOLDER\n"
                 "       %s sample-program BODY OUT [TOOL_BODY]\n"
                 "       %s sample-hdb BODY PROGRAM OUT\n",
                 argv[0], argv[0], argv[0], argv[0]);
    return 2;
}
