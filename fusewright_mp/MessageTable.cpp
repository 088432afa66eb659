/*
 * Keeps the program's texts as changeable copies beside the constant built-in ones. The
 * constructor fills the copies, Get reads them, and Set overwrites one after comparing the new
 * text with the built-in text rather than the current one, so repeated replacements are all held
 * to the same format.
 */
#include "fusewright_mp/MessageTable.h"

#include "fusewright_mp/ConversionFormats.h"

namespace fusewright_mp {
namespace {

// The position is the index that Get, Set and the language file's message ids use, so a text
// inserted in the middle would shift all that follow. Entries 21 and 22 are each two joined
// literals.
constexpr std::string_view kBuiltIn[CMessageTable::kCount] = {
    "Download completed!",
    "Download error, please check!",
    "Download ...",
    "Load file fail, please check!",
    "Download success!! Total spend time: %d (ms).",
    "User cancel",
    "Read device setting fail, please check!",
    "Parsing data ...",
    "Read device setting completed!",
    "Export file completed!",
    "Export file fail.",
    "Connected: %d",
    "Disconnect",
    "Success",
    "Error",
    "Fusewright device is not calibrated, please contact with Quorvane!",
    "Writer ID are mismatch, please check!",
    "&About %s",
    "Tool Version: %s",
    "Release Date: %s",
    "Firmware Mismatch",
    "Device firmware upgrade (DFU) failed. Please RESRT the Fusewright Device to retry it. Press OK to exit "
    "the application.",
    "Device firmware upgrade (DFU) successfully. Please power off then on the device. Press OK to exit the "
    "application.",
    "Upgrading the firmware ...",
    "Hardware fail",
    "The power extender board not found, please check!",
    "Read device setting fail (Body: %s is not found).",
};

CMessageTable* g_current = nullptr;

}  // namespace

CMessageTable::CMessageTable() {
    for (int i = 0; i < kCount; ++i) {
        m_Texts[i] = kBuiltIn[i];
    }
}

const std::string& CMessageTable::Get(int index) const {
    // Static, so the reference returned for a bad index stays valid after the call.
    static const std::string kEmpty;
    return index >= 0 && index < kCount ? m_Texts[index] : kEmpty;
}

bool CMessageTable::Set(int index, const std::string& text) {
    // The range tests come first and guard the array access. Entry 11, "Connected: %d", accepts
    // "Online: %d" and refuses "Online: %s".
    if (index < 0 || index >= kCount || !SameConversionSpecifiers(text, kBuiltIn[index])) {
        return false;
    }
    m_Texts[index] = text;
    return true;
}

std::string_view CMessageTable::BuiltIn(int index) {
    return index >= 0 && index < kCount ? kBuiltIn[index] : std::string_view();
}

CMessageTable* CMessageTable::Current() {
    return g_current;
}

// Stores only the pointer, so the table must outlive every use through Current.
void CMessageTable::SetCurrent(CMessageTable* table) {
    g_current = table;
}

}  // namespace fusewright_mp
