/*
 * Turns a process result code into the message text shown to the user. A code is searched by
 * bisection in a fixed sorted table; a hit gives its own text, with or without a code line, and a
 * miss hands the code to the writer agent and adds the code line to what comes back. The object
 * carries no text state: the table is constant and the one shared item is an atomic pointer to the
 * registered object, which construction sets and destruction clears. The free function at the end
 * works with or without a registered object.
 */
#include "engine/process/ProcessErrorText.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "engine/base/EngineLog.h"
#include "engine/writeragent/USBWriterAgent.h"

namespace {

struct ProcessText {
    uint32_t code;
    const char* text;
    bool withCode;  // the text is followed by the code line
};

// Names for the withCode column, so that a table row shows at a glance whether the code line
// follows its text.
constexpr bool kText = false;
constexpr bool kTextCode = true;

// Sorted by code.
constexpr ProcessText kProcessTexts[] = {
    {0x00000000, "No Error", kText},
    {0xA0000001, "Body not Found!", kTextCode},
    {0xA0000002, "Fail to load configuration file.", kText},
    {0xA0000003, "Fail to load ini file.", kTextCode},
    {0xA0000004, "Program file on ISP mode fail, please check!", kTextCode},
    {0xA0000005, "Program file on Standalone mode fail, please check!", kTextCode},
    {0xA0000006, "Fail to do \"Read Setting\".", kText},
    {0xA0000007, "Fail to do \"Online Process\".", kText},
    {0xA0000008, "Fail to do \"Upload IC\".", kText},
    {0xA0000009, "Fail to load firmware file.", kTextCode},
    {0xA000000A, "Fail to load serial number file.", kText},
    {0xA000000B, "User Cancel.", kText},
    {0xA000000C, "Fail to load body configuration file.", kText},
    {0xA0000010, "Fusewright is not connected.", kText},
    {0xA0000011, "Another Fusewright came back after the online process, please check!", kTextCode},
    {0xA0000100, "Fail to load the AppHeader file.", kTextCode},
    {0xA0000101, "Fail to load the firmware file.", kTextCode},
    {0xA0000102, "The body is failed, please check!", kTextCode},
    {0xA0000103, "Fail to load binary file.", kText},
    {0xA0000105, "Generate on-line mode parameter failed, please check!", kTextCode},
    {0xA0000106, "Fail to generate the serial number file.", kText},
    {0xA0000107, "The ISP boot file is failed, please check!", kTextCode},
    {0xA0000108, "The multi bin file is failed, please check!", kTextCode},
    {0xA0000109, "The configuration data file is failed, please check!", kTextCode},
    {0xA000010A, "The DFU data is failed, please check!", kTextCode},
    {0xA0000110, "Fail to load the BootHeader file.", kTextCode},
    {0xA0000111, "Generate the Fusewright's file failed, please check!", kTextCode},
    {0xA0000112, "Fail to download the file on ISP mode.", kTextCode},
    {0xA0000113, "Fail to upload the data from IC.", kTextCode},
    {0xA0000114, "Fail to do compare files.", kText},
    {0xA0000120, "Fail to read the configuration file.", kTextCode},
    {0xA0000121, "Fail to write the configuration file.", kTextCode},
    {0xA0000122, "Fail to open serial number template file.", kTextCode},
    {0xA0000123, "Fail to load MTP/Block Info. file.", kTextCode},
    {0xA0000130, "Fail to Read the Fusewright's configuration file.", kText},
    {0xA0000140, "Fail to do \"Check ID\" action, please check!", kText},
    {0xA0000141, "Fail to do \"Erase\" action, please check!", kText},
    {0xA0000142, "Fail to do \"Blank Check\" action, please check!", kText},
    {0xA0000143, "Fail to do \"Program\" action, please check!", kText},
    {0xA0000144, "Fail to do \"Verify\" action, please check!", kText},
    {0xA0000145, "Fail to do \"Secure\" action, please check!", kText},
    {0xA0000146, "Fail to do \"Serial Number\" action, please check!", kText},
    {0xA0000147, "Fail to do \"Trim\" action, please check!", kText},
    {0xA0000148, "Fail to do \"Upload\" action, please check!", kText},
    {0xA0000149, "Fail to do \"Program Limit\" action, please check!", kText},
    {0xA000014A, "IC is secured, please check!", kText},
    {0xA000014B, "IC version is different, please check!", kText},
    {0xA000014C, "Board fail, please check!", kTextCode},
    {0xA000014D, "Fail to check IC, please check!", kText},
    {0xA000014E, "Binary file fail, please check!", kText},
    {0xA0000200, "Write Command (0x2A) Fail.", kTextCode},
    {0xA0000201, "Read Command (0x28) Fail.", kTextCode},
    {0xA0000300, "Password is mismatch, please check.", kText},
    {0xA0000301, "Password is failed, please check.", kText},
    {0xAFFFFFFF, "Fusewright internal is failed, please check!", kTextCode},
};

// The lookup bisects the table, so a row put in the wrong place could make codes unfindable; this
// stops the build instead. Two rows with an equal code would still pass, and the lookup would then
// give the first of them.
static_assert(std::is_sorted(std::begin(kProcessTexts), std::end(kProcessTexts),
                             [](const ProcessText& a, const ProcessText& b) { return a.code < b.code; }));

const ProcessText* FindProcessText(uint32_t code) {
    // Gives the first row whose code is not below the one sought, which need not be a match:
    // 0xA000000D has no row and lands on 0xA0000010.
    const auto* it = std::lower_bound(std::begin(kProcessTexts), std::end(kProcessTexts), code,
                                      [](const ProcessText& entry, uint32_t c) { return entry.code < c; });
    // The end test has to come first: a code above 0xAFFFFFFF lands past the last row, where there
    // is nothing to read.
    return it != std::end(kProcessTexts) && it->code == code ? it : nullptr;
}

// The code is padded to eight hex digits, so 5 ends the text with "Error code: 0x00000005" on a
// line of its own.
C_CLString WithCode(const char* text, uint32_t code) {
    C_CLString out;
    out.Format("%s\nError code: 0x%08X", text, code);
    return out;
}

// Borrowed, not owned: nothing here deletes the object it points to.
std::atomic<C_ProcessErrorText*> g_pInstance{nullptr};

}  // namespace

C_ProcessErrorText::C_ProcessErrorText() {
    RegisterErrorTextInstance(this);
}

C_ProcessErrorText::~C_ProcessErrorText() {
    // The exchange writes the value it found into its first argument when the two differ, so it
    // needs a variable and not this itself.
    C_ProcessErrorText* self = this;
    // Clears the pointer only while it still names this object. With A made and then B, destroying
    // A leaves B registered; destroying B first leaves null, and A is not put back.
    g_pInstance.compare_exchange_strong(self, nullptr);
}

void C_ProcessErrorText::RegisterErrorTextInstance(C_ProcessErrorText* instance) {
    g_pInstance.store(instance);
}

C_ProcessErrorText* C_ProcessErrorText::Instance() {
    return g_pInstance.load();
}

C_CLString C_ProcessErrorText::GetProcessErrorString(uint32_t ProcessErrorCode) const {
    engine::Log("=> C_ProcessErrorText::GetProcessErrorString(), ProcessErrorCode = 0x%08X",
                ProcessErrorCode);
    C_CLString csReturnString;
    if (const ProcessText* entry = FindProcessText(ProcessErrorCode)) {
        csReturnString = entry->withCode ? WithCode(entry->text, ProcessErrorCode) : C_CLString(entry->text);
    } else {
        // A code with the top bit set and no row, such as 0xA000000D, reaches the agent as a
        // negative number; small codes keep their value.
        const C_CLString writerText =
            C_USBWriterAgent::GetErrorString(static_cast<int32_t>(ProcessErrorCode));
        csReturnString = WithCode(writerText.c_str(), ProcessErrorCode);
    }
    engine::Log("<= C_ProcessErrorText::GetProcessErrorString(), csReturnString = %s",
                csReturnString.c_str());
    return csReturnString;
}

// Without a registered object, the temporary registers itself while it formats the text and its
// destructor takes it off again, so the pointer is null afterwards as before. The text is returned
// by value and outlives it.
C_CLString ProcessErrorStringOf(uint32_t ProcessErrorCode) {
    return C_ProcessErrorText::Instance() != nullptr
               ? C_ProcessErrorText::Instance()->GetProcessErrorString(ProcessErrorCode)
               : C_ProcessErrorText().GetProcessErrorString(ProcessErrorCode);
}
