// What a body allows of a set-up: the checks of a configuration file against the body its record
// names, made before anything of it is applied, the serial-number placement rule that every road
// of a serial list takes (the configuration, the serial-number reader, the read-back and the
// download), and the fit of an applied set-up to its body. The dialogs' own limits (the oscillator
// trim's band, the A/D trim's choices) live here once, so that a file is judged as a user is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/process/WriterProcess.h"

class C_FusewrightAgent;
class C_WriterDaughterBoardInfo;

namespace engine {

// A value of a set-up that its body does not allow: the field and its value as the user reads them.
struct SettingRefusal {
    std::string field;  // e.g. "End Address"
    std::string value;  // e.g. "0xFFFFFFFF"
    // Set where the value could not be judged at all (the temporary folder could not take what the
    // check needs, a program that does not unpack): why, in place of the rule's words.
    std::string cause;
    // The message naming the file, the field and its value (or the cause).
    std::string Text(const std::string& filePath) const;
};

// Judges a configuration read by ReadWriterConfiguration against the body its record names, before
// anything is applied. Only what the record marks as chosen is judged.
std::optional<SettingRefusal> JudgeConfiguration(const C_WriterProcess::tagConfigurationFile& File,
                                                 const C_WriterDaughterBoardInfo& Body);
// The same for the mass-production program (bMassProduction non-zero), which takes the record's
// on-line byte as off-line, so that what off-line keeps (Ext. Bridge of an off-line body, the
// serial numbers) is judged and what it drops is not.
std::optional<SettingRefusal> JudgeConfiguration(const C_WriterProcess::tagConfigurationFile& File,
                                                 const C_WriterDaughterBoardInfo& Body,
                                                 int32_t bMassProduction);
// The serial rule alone: bytes Start .. Start + Length - 1 (64-bit) inside 0 .. CodeSize - 1 and in
// none of the body's reserved areas; ActualSize within 1 .. Length.
std::optional<SettingRefusal> JudgeSerialPlacement(const C_WriterDaughterBoardInfo& Body, uint32_t Start,
                                                   uint32_t Length, uint32_t ActualSize);
// The serial bytes a download of the agent's set-up would send (its serial list, which also carries
// a unique-ID serial number), judged by the serial rule against the selected body. Nothing to judge
// (no body, an upload, serial numbers or Program off) passes.
std::optional<SettingRefusal> JudgeDownloadSerial(const C_FusewrightAgent& Agent);
// After a configuration is applied: takes what the body allows - Ext. Bridge dropped for a body without it
// or in the mode its description excludes, Secure dropped for a body without security, serial numbers
// (with the limit) dropped for a body without them, the body's own oscillator frequency for a body that
// keeps it fixed. bMassProduction: on-line taken as off-line (the mass-production program runs no on-line
// step).
// A body that forbids on-line mode counts as off-line here; the main window switches it itself.
void FitSettingsToBody(C_FusewrightAgent& Agent, const C_WriterDaughterBoardInfo& Body,
                       int32_t bMassProduction);

// The oscillator trim dialog's band for a typed frequency, both ends included: the body's
// frequency less and plus its tolerance in permille. None for a body without a tolerance.
struct FrequencyBand {
    uint64_t lower = 0;
    uint64_t upper = 0;
};
std::optional<FrequencyBand> OSCTrimFrequencyBand(const C_WriterDaughterBoardInfo& Body);

// The A/D trim dialog's choices: four reference voltages, and for each clock the body's list when it
// has entries, else the dialog's fixed list.
inline constexpr int kADTrimReferenceChoices = 4;
enum class ADTrimClock { kInternal = 0, kSHCKL = 1, kADCLK = 2 };
inline constexpr int kADTrimFixedClockChoices[] = {2, 4, 4};
int ADTrimClockChoices(const C_WriterDaughterBoardInfo& Body, ADTrimClock Clock);

// The byte sum of a part file's bytes as a program's checksum takes them: bit-reversed first with
// bReverseBits, the body's security bit set (left unprogrammed) when the body asks for it and the
// byte lies in the data, the first CodeSize bytes summed (none without a body).
uint32_t PartFileSum(std::vector<uint8_t> Bytes, const C_WriterDaughterBoardInfo* Body, int32_t bReverseBits);

}  // namespace engine
