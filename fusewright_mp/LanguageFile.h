// The package's language file, DeviceInfo/Language.ini: one section per language, named "0x%04X"
// of the language identifier, with COUNT entries under the keys "%05X" of 0 to COUNT - 1. An
// entry reads kind,id,"text" without blanks around the commas: kind 1 replaces the text of the
// main window's control id, kind 2 message-table entry id; other kinds are passed over. The text
// is what stands from the second character behind the second comma up to, not including, the
// value's last character, so a blank after a comma keeps the opening quote.
//
// The three label texts of the main window are formats as well; a replacement for one of them is
// handed on only when its conversion specifiers are the built-in label's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "fusewright_mp/MessageTable.h"

namespace fusewright_mp {

// The failure of the program INI subset and of the language file.
inline constexpr uint32_t kLoadFileFailed = 0xA0000003;

// The label controls and their built-in formats.
inline constexpr int kTopSideMarkLabel = 1146;
inline constexpr int kProgramFileNameLabel = 1147;
inline constexpr int kCheckSumLabel = 1148;
inline constexpr char kTopSideMarkFormat[] = "Top Side Mark: %s";
inline constexpr char kProgramFileNameFormat[] = "Program File Name: %s";
inline constexpr char kCheckSumFormat[] = "Checksum: 0x%08X";

// Sets the text of the window's control id; an id that names no control is the window's to pass
// over.
using ControlTextSink = std::function<void(int id, const std::string& text)>;

// Applies the section of the language to the table and, through the sink, to the controls.
// kLoadFileFailed when the file is missing or an entry before COUNT is empty (the entries before
// it stay applied); 0 otherwise, also for a missing section or COUNT 0.
uint32_t LoadLanguageTable(const std::string& programFolder, uint32_t languageId, CMessageTable& table,
                           const ControlTextSink& setControlText);

// One entry's value split into kind, id and text; false when it has fewer than two commas.
struct LanguageEntry {
    uint32_t kind = 0;
    uint32_t id = 0;
    std::string text;
};
bool ParseLanguageEntry(const std::string& value, LanguageEntry& entry);

}  // namespace fusewright_mp
