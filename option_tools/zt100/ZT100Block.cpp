/*
 * Translates between option values and the 16-byte block, and places that block in files. The page
 * tables drive both directions: BuildBlock and ReadBlock walk the same PinGroups list, and entry i
 * of a page's pins belongs to entry i of its table, so table order is part of the data format in
 * memory. The body picks the page kind, which decides what the shared bits of byte 1 hold.
 * ApplyPageRules runs after reading, so that values from a file obey the same rules as the
 * controls.
 */
#include "option_tools/zt100/ZT100Block.h"

#include <algorithm>

#include "option_tools/common/OptionBits.h"

namespace zt100 {

using optiontools::BitOf;
using optiontools::ClearIfZero;

const char* const kBodyNames[kBodyCount] = {"ZT100A", "ZT100B", "ZT100C", "ZT100D", "ZT100E", "ZT100F"};
// The codes have gaps, so a code is not a body index: code 3 is body 2 (ZT100C), while 1 and 6
// belong to no body.
const uint8_t kBodyCodes[kBodyCount] = {0, 2, 3, 4, 5, 7};

int BodyOfCode(uint8_t code) {
    for (int body = 0; body < kBodyCount; ++body) {
        if (kBodyCodes[body] == code) {
            return body;
        }
    }
    return -1;
}

// Indexes the table directly, so body must be 0 to 5. BuildBlock clamps it first, and ReadBlock
// passes on only what BodyOfCode found.
PageKind PageOf(int body) {
    static constexpr PageKind kinds[kBodyCount] = {PageKind::A, PageKind::B, PageKind::C,
                                                   PageKind::D, PageKind::B, PageKind::F};
    return kinds[body];
}

namespace {

std::string Indexed(const char* name, int index) {
    return std::string(name) + "[" + std::to_string(index) + "]";
}

// count groups with ids rising by 2 from firstId, bits falling from topBit; the labels count
// from label0Start upwards and label1Start downwards unless told otherwise.
void AddRun(std::vector<PinGroup>& groups, int firstId, int byte, int topBit, int count, const char* name0,
            int label0Start, const char* name1, int label1Start, int label1Step = -1) {
    // With 1046, byte 3, top bit 7, count 8, SEG from 57 and PB from 7, the run goes from id 1046,
    // bit 7, SEG[57]/PB[7] to id 1060, bit 0, SEG[64]/PB[0].
    for (int i = 0; i < count; ++i) {
        groups.push_back({firstId + 2 * i, byte, topBit - i, "0:" + Indexed(name0, label0Start + i),
                          "1:" + Indexed(name1, label1Start + label1Step * i)});
    }
}

void Add(std::vector<PinGroup>& groups, int id, int byte, int bit, const std::string& label0,
         const std::string& label1) {
    groups.push_back({id, byte, bit, "0:" + label0, "1:" + label1});
}

std::vector<PinGroup> PageAGroups() {
    std::vector<PinGroup> g;
    Add(g, 1040, 2, 7, "SEG[67]", "PA[7]");
    Add(g, 1042, 2, 6, "SEG[68]", "PA[6]");
    Add(g, 1044, 2, 5, "SEG[69]", "PA[5]");
    AddRun(g, 1046, 3, 7, 8, "SEG", 57, "PB", 7);
    AddRun(g, 1062, 4, 7, 4, "SEG", 53, "PC", 7);
    Add(g, 1070, 4, 3, "SEG[65]", "PC[3]");
    Add(g, 1072, 4, 2, "SEG[66]", "PC[2]");
    AddRun(g, 1074, 5, 4, 4, "SEG", 48, "PD", 4);
    Add(g, 1085, 5, 0, "SEG[52]", "PD[0]");
    return g;
}

// LcdLinePairs refers to these groups by position, so inserting or reordering entries here means
// changing the positions there too.
std::vector<PinGroup> PageBGroups() {
    std::vector<PinGroup> g;
    Add(g, 1105, 2, 7, "SEG[62]", "PA[7]");
    Add(g, 1118, 2, 6, "SEG[63]", "PA[6]");
    for (int i = 0; i < 6; ++i) {
        Add(g, 1120 + 2 * i, 3, 5 - i, "LCD" + std::to_string(i), Indexed("PB", 5 - i));
    }
    // The line choices of the six PB pins sit in byte 6, at the same bits 5 to 0 as their pin uses
    // in byte 3. Here both labels count upwards, from COM[16]/SEG[64] to COM[21]/SEG[69].
    AddRun(g, 1132, 6, 5, 6, "COM", 16, "SEG", 64, 1);
    for (int i = 0; i < 4; ++i) {
        Add(g, 1144 + 2 * i, 4, 7 - i, "LCD" + std::to_string(i), Indexed("PC", 7 - i));
    }
    AddRun(g, 1152, 7, 7, 4, "COM", 22, "SEG", 70, 1);
    Add(g, 1162, 4, 1, "SEG[60]", "PC[1]");
    Add(g, 1160, 4, 0, "SEG[61]", "PC[0]");
    AddRun(g, 1164, 5, 5, 6, "COM", 26, "PD", 5);
    return g;
}

std::vector<PinGroup> PageCGroups() {
    std::vector<PinGroup> g;
    Add(g, 1180, 2, 7, "SEG[51]", "PA[7]");
    // The ids jump from 1188 to 1194, so AddRun with its fixed step of 2 cannot make this run.
    const int ids[] = {1182, 1184, 1186, 1188, 1194, 1196, 1198, 1200};
    for (int i = 0; i < 8; ++i) {
        Add(g, ids[i], 3, 7 - i, Indexed("SEG", 39 + i), Indexed("PB", 7 - i));
    }
    AddRun(g, 1202, 4, 7, 4, "SEG", 47, "PC", 7);
    return g;
}

std::vector<PinGroup> PageDGroups() {
    std::vector<PinGroup> g;
    const int ids[] = {1190, 1212, 1214, 1216, 1218, 1220, 1222, 1224};
    for (int i = 0; i < 8; ++i) {
        Add(g, ids[i], 3, 7 - i, Indexed("SEG", 34 + i), Indexed("PB", 7 - i));
    }
    AddRun(g, 1226, 4, 7, 6, "SEG", 42, "PC", 7);
    return g;
}

}  // namespace

const std::vector<PinGroup>& PinGroups(PageKind kind) {
    // Built once on the first call and kept for the program's life, so the returned references
    // stay valid. f stays empty, which makes the pin loops do nothing for page F.
    static const std::vector<PinGroup> a = PageAGroups(), b = PageBGroups(), c = PageCGroups(),
                                       d = PageDGroups(), f;
    switch (kind) {
        case PageKind::A:
            return a;
        case PageKind::B:
            return b;
        case PageKind::C:
            return c;
        case PageKind::D:
            return d;
        case PageKind::F:
            break;
    }
    return f;
}

const std::vector<std::pair<size_t, size_t>>& LcdLinePairs() {
    // Positions in the ZT100B table: pin use of PB[5..0] at 2..7 with its line at 8..13, pin use
    // of PC[7..4] at 14..17 with its line at 18..21.
    static const std::vector<std::pair<size_t, size_t>> pairs = [] {
        std::vector<std::pair<size_t, size_t>> p;
        for (size_t i = 0; i < 6; ++i) {
            p.push_back({2 + i, 8 + i});
        }
        for (size_t i = 0; i < 4; ++i) {
            p.push_back({14 + i, 18 + i});
        }
        return p;
    }();
    return pairs;
}

PageValues DefaultPage(PageKind kind) {
    PageValues page;
    page.pins.assign(PinGroups(kind).size(), 0);
    return page;
}

// For page B the pins must already have their full table size, since the pair positions reach up
// to 21. ReadBlock resizes them before calling this.
void ApplyPageRules(PageKind kind, PageValues& page) {
    if (kind == PageKind::A && page.regulator != 1) {
        page.voltage = 0;
    }
    if (kind == PageKind::B) {
        for (const auto& [use, line] : LcdLinePairs()) {
            if (page.pins[use] == 1) {
                page.pins[line] = 0;
            }
        }
    }
}

Values DefaultValues() {
    Values values;
    for (int body = 0; body < kBodyCount; ++body) {
        values.pages[static_cast<size_t>(body)] = DefaultPage(PageOf(body));
    }
    return values;
}

Block BuildBlock(const Values& values) {
    Block b;
    // Bits that no option of the chosen body touches stay 1.
    b.fill(0xFF);
    const CommonValues& c = values.common;
    ClearIfZero(b[0], 4, c.systemProtection);
    ClearIfZero(b[0], 5, c.resetPin);
    ClearIfZero(b[0], 6, c.cpuSys);
    ClearIfZero(b[0], 7, c.illegalReset);
    ClearIfZero(b[1], 4, c.select32k);
    ClearIfZero(b[1], 5, c.watchdog);
    ClearIfZero(b[1], 6, c.lvr);
    ClearIfZero(b[8], 0, c.security);
    b[15] = 0x5A;

    // A combo box without a selection gives -1, which becomes body 0 here.
    const int body = std::clamp(values.body, 0, kBodyCount - 1);
    const PageKind kind = PageOf(body);
    const PageValues& page = values.pages[static_cast<size_t>(body)];
    const std::vector<PinGroup>& groups = PinGroups(kind);
    // If fewer pin values than groups are given, the bits of the remaining groups stay 1.
    for (size_t i = 0; i < groups.size() && i < page.pins.size(); ++i) {
        ClearIfZero(b[static_cast<size_t>(groups[i].byte)], groups[i].bit, page.pins[i]);
    }
    if (kind == PageKind::A) {
        ClearIfZero(b[1], 7, page.regulator);
        if (page.regulator == 1 && page.voltage >= 0 && page.voltage <= 3) {
            // Voltage 2 turns the low bits 11 into 10. With the regulator off they stay 11, which
            // ReadBlock first reads as 3 and ApplyPageRules then resets to 0.
            b[1] = static_cast<uint8_t>((b[1] & ~0x03) | page.voltage);
        }
    } else {
        b[1] &= 0x7F;  // no regulator on these pages
        if (kind == PageKind::B) {
            ClearIfZero(b[1], 3, page.pwmDac);
        }
    }
    // The OR with 0xF0 keeps the option bits 7 to 4 while the low four bits, still 1111, become
    // the code: for ZT100C the mask is 0xF3 and the low half becomes 3.
    b[0] &= static_cast<uint8_t>(0xF0 | kBodyCodes[body]);
    return b;
}

// The common options are stored before the body is looked up, so they change even when the result
// is false. The four hidden options in byte 0 are not read and keep their values, and so do the
// pages of the other bodies.
bool ReadBlock(const Block& block, Values& values) {
    values.common.select32k = BitOf(block[1], 4);
    values.common.watchdog = BitOf(block[1], 5);
    values.common.lvr = BitOf(block[1], 6);
    values.common.security = BitOf(block[8], 0);
    const int body = BodyOfCode(block[0] & 0x0F);
    if (body < 0) {
        return false;
    }
    values.body = body;
    const PageKind kind = PageOf(body);
    PageValues& page = values.pages[static_cast<size_t>(body)];
    const std::vector<PinGroup>& groups = PinGroups(kind);
    page.pins.resize(groups.size());
    for (size_t i = 0; i < groups.size(); ++i) {
        page.pins[i] = BitOf(block[static_cast<size_t>(groups[i].byte)], groups[i].bit);
    }
    if (kind == PageKind::A) {
        page.regulator = BitOf(block[1], 7);
        page.voltage = block[1] & 0x03;
    } else if (kind == PageKind::B) {
        page.pwmDac = BitOf(block[1], 3);
    }
    ApplyPageRules(kind, page);
    return true;
}

bool BlockOfFile(const optiontools::Bytes& file, Block& block) {
    if (file.size() < kOptionFileSize) {
        return false;
    }
    // The block ends exactly at the checked size: 0x47F0 + 16 = 0x4800.
    std::copy_n(file.begin() + kBlockOffset, kBlockSize, block.begin());
    return true;
}

optiontools::Bytes OptionFile(const Block& block) {
    optiontools::Bytes file(kOptionFileSize, 0xFF);
    std::copy(block.begin(), block.end(), file.begin() + kBlockOffset);
    return file;
}

// Works on its own copy of the image. Bytes beyond 0x4800 are kept, so a longer image keeps its
// length.
optiontools::Bytes PatchImage(optiontools::Bytes image, const Block& block) {
    if (image.size() < kOptionFileSize) {
        image.resize(kOptionFileSize, 0x00);
    }
    std::copy(block.begin(), block.end(), image.begin() + kBlockOffset);
    return image;
}

}  // namespace zt100
