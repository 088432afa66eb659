/*
 * Builds a ready-to-run action from one line of text. The line is copied and put in upper case,
 * its first two characters are looked up in a table of codes, and the matching entry creates the
 * action object. The numbers after the first comma are then stored in it by position, as many as
 * that action asks for. The caller owns the result and gets either a fully filled action or null.
 */
#include "engine/actions/WriterActionFactory.h"

#include <string>
#include <string_view>

#include "engine/actions/WriterActionBlankCheck.h"
#include "engine/actions/WriterActionCheckBodyID.h"
#include "engine/actions/WriterActionCreateBuffer.h"
#include "engine/actions/WriterActionDeleteBuffer.h"
#include "engine/actions/WriterActionFillBuffer.h"
#include "engine/actions/WriterActionMTPErase.h"
#include "engine/actions/WriterActionMultiICBlankCheck.h"
#include "engine/actions/WriterActionMultiICVerify.h"
#include "engine/actions/WriterActionOTPErase.h"
#include "engine/actions/WriterActionOTPInfoErase.h"
#include "engine/actions/WriterActionProgramIFBlock.h"
#include "engine/actions/WriterActionProgramOTP.h"
#include "engine/actions/WriterActionProgramOTPInfo.h"
#include "engine/actions/WriterActionQuickBlankCheck.h"
#include "engine/actions/WriterActionQuickLotNoCheck.h"
#include "engine/actions/WriterActionQuickRead.h"
#include "engine/actions/WriterActionQuickSecureCheck.h"
#include "engine/actions/WriterActionQuickVerify.h"
#include "engine/actions/WriterActionReadFile.h"
#include "engine/actions/WriterActionReadOTP.h"
#include "engine/actions/WriterActionReadOTPInfo.h"
#include "engine/actions/WriterActionSetBitData.h"
#include "engine/actions/WriterActionVerifyBuffer.h"
#include "engine/actions/WriterActionWriteFile.h"
#include "engine/actions/WriterActionWriteSDC.h"
#include "foundation/common/TextHelpers.h"

namespace engine {
namespace {

constexpr std::string_view kBlanks = " \t\r\n";

// Pairs a code with a plain function pointer, so the table needs no action objects until a line
// asks for one.
struct ActionCode {
    const char* code;
    std::unique_ptr<C_WriterAction> (*create)();
};

// Gives every action type the same signature, returning it as its base class, so that all can sit
// in one table.
template <typename T>
std::unique_ptr<C_WriterAction> Make() {
    return std::make_unique<T>();
}

// Codes must be two upper-case characters and unique: the line is upper-cased before the lookup,
// exactly two characters are compared, and the first match wins.
const ActionCode kCodes[] = {
    {"BC", Make<C_WriterActionBlankCheck>},        {"CB", Make<C_WriterActionCreateBuffer>},
    {"CD", Make<C_WriterActionCheckBodyID>},       {"DB", Make<C_WriterActionDeleteBuffer>},
    {"EO", Make<C_WriterActionOTPErase>},          {"ER", Make<C_WriterActionOTPInfoErase>},
    {"ES", Make<C_WriterActionMTPErase>},          {"FB", Make<C_WriterActionFillBuffer>},
    {"MB", Make<C_WriterActionMultiICBlankCheck>}, {"MV", Make<C_WriterActionMultiICVerify>},
    {"QB", Make<C_WriterActionQuickBlankCheck>},   {"QL", Make<C_WriterActionQuickLotNoCheck>},
    {"QR", Make<C_WriterActionQuickRead>},         {"QS", Make<C_WriterActionQuickSecureCheck>},
    {"QV", Make<C_WriterActionQuickVerify>},       {"RF", Make<C_WriterActionReadFile>},
    {"RN", Make<C_WriterActionReadOTPInfo>},       {"RO", Make<C_WriterActionReadOTP>},
    {"SB", Make<C_WriterActionSetBitData>},        {"SI", Make<C_WriterActionProgramIFBlock>},
    {"SO", Make<C_WriterActionProgramOTP>},        {"VB", Make<C_WriterActionVerifyBuffer>},
    {"WF", Make<C_WriterActionWriteFile>},         {"WN", Make<C_WriterActionProgramOTPInfo>},
    {"WS", Make<C_WriterActionWriteSDC>},
};

std::string_view WithoutLeadingBlanks(std::string_view text) {
    // Text of nothing but blanks becomes empty, which the callers treat as a missing comma or a
    // missing number.
    const size_t first = text.find_first_not_of(kBlanks);
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// Reads the action's numbers from the text after the code's comma: each piece runs to the next
// comma. False when the text ends before every number was read.
bool ParseParameters(std::string_view text, C_WriterAction& action) {
    // The count comes from the action itself. For CB, which takes three, "1,0x100,50" fills all of
    // them, while "1,0x100," leaves nothing for the third and fails.
    for (int i = 0; i < action.GetParameterCount(); ++i) {
        text = WithoutLeadingBlanks(text);
        if (text.empty()) {
            return false;
        }
        const size_t comma = text.find(',');
        // The copy ends the piece with a null for the C-string parser, which a view into the line
        // would not do. Without a further comma, find gives npos and the piece is the whole rest.
        const std::string piece(text.substr(0, comma));
        action.SetParameter(i, foundation::StringToUInt(piece.c_str()));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return true;
}

}  // namespace

std::unique_ptr<C_WriterAction> CreateWriterAction(const char* pszLine) {
    if (pszLine == nullptr) {
        return nullptr;
    }
    // A private copy is needed because the upper-casing below works in place and the caller's text
    // is const.
    std::string line(WithoutLeadingBlanks(pszLine));
    const size_t comma = line.find(',');
    if (comma == std::string::npos || line.size() < 2) {
        return nullptr;
    }
    // This covers the whole line, so a "0x" prefix reaches the number parser as "0X".
    foundation::ToUpperAscii(line.data());
    // Characters between the code and the first comma are not looked at: "BCX,1" is still taken as
    // BC.
    const std::string_view code = std::string_view(line).substr(0, 2);
    for (const ActionCode& entry : kCodes) {
        if (code == entry.code) {
            std::unique_ptr<C_WriterAction> action = entry.create();
            // The views passed here point into line, which outlives the call. On failure the
            // partly filled action is freed with its unique_ptr.
            if (!ParseParameters(std::string_view(line).substr(comma + 1), *action)) {
                return nullptr;
            }
            return action;
        }
    }
    return nullptr;
}

}  // namespace engine
