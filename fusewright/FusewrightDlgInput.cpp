// The main window's two commands that ask one value through the input box: the target board's
// charge time and the writer ID of the connected writer.
#include <QDialog>
#include <climits>
#include <cstdint>
#include <string>

#include "engine/FusewrightAgent.h"
#include "engine/WriterProcess.h"
#include "fusewright/FusewrightDlg.h"
#include "fusewright/FusewrightInputDlg.h"
#include "fusewright/ProgramLog.h"
#include "platform/UiService.h"

using namespace fusewright;

namespace {

// The leading decimal number of a text as the C library's atoi reads it: blanks, a sign, digits;
// no digits give 0.
int32_t DecimalPrefix(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Out-of-range texts saturate, as the C library reports them.
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<int64_t>(INT32_MAX) + 1) {
            value = static_cast<int64_t>(INT32_MAX) + 1;
        }
    }
    if (negative) {
        return static_cast<int32_t>(-value);
    }
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

}  // namespace

void CFusewrightDlg::OnMenuBtnSetChargeTime() {
    Log(1, "=> CFusewrightDlg::OnMenuBtnSetChargeTime()");
    CFusewrightInputDlg box(QStringLiteral("Enter the charge time for target board (in ms)."), 0, 0,
                            QString::number(m_pAgent->GetVDDTargetBoardChargeTime()));
    RunModal(box);
    if (box.result() == QDialog::Accepted) {
        const int32_t value = DecimalPrefix(box.GetInputText().toStdString());
        m_pAgent->SetVDDTargetBoardChargeTime(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
        UpdateInfoPage(1);
    }
    Log(1, "<= CFusewrightDlg::OnMenuBtnSetChargeTime(), wChargeTime = %u",
        static_cast<unsigned>(m_pAgent->GetVDDTargetBoardChargeTime()));
}

void CFusewrightDlg::OnMenuBtnSetWriterID() {
    Log(1, "=> CFusewrightDlg::OnMenuBtnSetWriterID()");
    constexpr char kCaption[] = "Set Writer ID";
    CFusewrightInputDlg box(QStringLiteral("Input Writer ID"), 0,
                            static_cast<int>(C_WriterProcess::kWriterIDSize), QString());
    box.LimitToPrintableAscii();
    RunModal(box);
    uint32_t dwRetVal = 0;
    if (box.result() == QDialog::Accepted) {
        // The box takes printable ASCII only, so the text is its own bytes; the ID stays out of
        // the log.
        dwRetVal = m_pWriterProcess->SetWriterID(C_CLString(box.GetInputText().toLatin1().toStdString()));
        if (dwRetVal != 0) {
            platform::ShowMessageBox("Input Data is failed, please check!", kCaption,
                                     platform::MB_ICONEXCLAMATION);
        } else {
            m_bWriterIDPresent = 1;
            EnableMenuItemAndRedraw(ID_SET_WRITER_ID, false);
            platform::ShowMessageBox("Set Writer ID Completed!", kCaption, platform::MB_ICONINFORMATION);
        }
    }
    Log(1, "<= CFusewrightDlg::OnMenuBtnSetWriterID(), dwRetVal = 0x%08X", dwRetVal);
}
