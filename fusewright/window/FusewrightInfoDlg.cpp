/*
 * Shows the agent's set-up and lets the user switch its six actions on and off. One table,
 * kActionBoxes, ties each check box to its agent getters and setter, and the constructor,
 * UpdateInfo and PassBox all work from it. UpdateInfo carries state from the agent to the
 * controls; a click goes the other way, through an OnChk handler and PassBox to the agent's
 * setter. The check boxes are found by an object name made of "id" and their number, so the
 * constructor must have named them before UpdateInfo runs.
 */
#include "fusewright/window/FusewrightInfoDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include "engine/agent/FusewrightAgent.h"
#include "fusewright/controls/DialogUnits.h"
#include "fusewright/support/InfoSummary.h"
#include "fusewright/support/PageSupport.h"
#include "fusewright/support/ProgramLog.h"

namespace {

CFusewrightInfoDlg* g_infoPage = nullptr;

// The action boxes in the order they stand in the group, with the agent's enable and action flags.
struct ActionBox {
    // Also the source of the control's object name, id1035 for Erase, by which Box() finds it
    // again; it must be unique on the page.
    int id;
    const char* text;
    int32_t (C_FusewrightAgent::*enable)() const;
    int32_t (C_FusewrightAgent::*action)() const;
    int32_t (C_FusewrightAgent::*set)(const int32_t&);
};
const ActionBox kActionBoxes[] = {
    {CFusewrightInfoDlg::kEraseId, "Erase", &C_FusewrightAgent::GetEraseEnable,
     &C_FusewrightAgent::GetEraseAction, &C_FusewrightAgent::SetEraseAction},
    {CFusewrightInfoDlg::kBlankCheckId, "Blank Check", &C_FusewrightAgent::GetBlankCheckEnable,
     &C_FusewrightAgent::GetBlankCheckAction, &C_FusewrightAgent::SetBlankCheckAction},
    {CFusewrightInfoDlg::kProgramId, "Program", &C_FusewrightAgent::GetProgramEnable,
     &C_FusewrightAgent::GetProgramAction, &C_FusewrightAgent::SetProgramAction},
    {CFusewrightInfoDlg::kVerifyId, "Verify", &C_FusewrightAgent::GetVerifyEnable,
     &C_FusewrightAgent::GetVerifyAction, &C_FusewrightAgent::SetVerifyAction},
    {CFusewrightInfoDlg::kSecureId, "Secure", &C_FusewrightAgent::GetSecureEnable,
     &C_FusewrightAgent::GetSecureAction, &C_FusewrightAgent::SetSecureAction},
    {CFusewrightInfoDlg::kExtBridgeId, "ExtBridge", &C_FusewrightAgent::GetExtBridgeEnable,
     &C_FusewrightAgent::GetExtBridgeAction, &C_FusewrightAgent::SetExtBridgeAction},
};

// An id outside the table yields the first entry; the handlers below pass ids that are in it.
const ActionBox& BoxOf(int id) {
    for (const ActionBox& box : kActionBoxes) {
        if (box.id == id) {
            return box;
        }
    }
    return kActionBoxes[0];
}

}  // namespace

CFusewrightInfoDlg::CFusewrightInfoDlg(C_FusewrightAgent* agent, CFusewrightCommon* /*common*/,
                                       QWidget* parent)
    : CResizeDlg(parent), agent_(agent) {
    g_infoPage = this;
    setWindowFlags(Qt::Widget);
    QFont pageFont = font();
    pageFont.setPointSize(10);
    setFont(pageFont);
    using fusewright::DialogUnitsToPixels;
    // 571 units hold the summary's 470, a gap of 6 and the group's 95.
    resize(DialogUnitsToPixels(this, 0, 0, 571, 105).size());

    summaryControl_ = new QPlainTextEdit(this);
    summaryControl_->setObjectName(QStringLiteral("id%1").arg(kSummaryId));
    summaryControl_->setReadOnly(true);
    summaryControl_->setLineWrapMode(QPlainTextEdit::NoWrap);
    summaryControl_->setGeometry(DialogUnitsToPixels(this, 0, 0, 470, 105));

    auto* group = new QGroupBox(QStringLiteral("Actions"), this);
    group->setObjectName(QStringLiteral("id%1").arg(kActionsGroupId));
    group->setGeometry(DialogUnitsToPixels(this, 476, 0, 95, 100));
    int row = 0;
    for (const ActionBox& box : kActionBoxes) {
        // Siblings of the group box, as each control follows the page by its own rule.
        auto* check = new QCheckBox(QString::fromUtf8(box.text), this);
        check->setObjectName(QStringLiteral("id%1").arg(box.id));
        // The first row stands at 12 and the sixth at 12 + 14 * 5 = 82, ending at 92, inside the
        // group's height of 100. A further box would end at 106 and need a taller group.
        check->setGeometry(DialogUnitsToPixels(this, 484, 12 + 14 * row++, 80, 10));
        const int id = box.id;
        // Qt emits clicked for clicks but not for setChecked, so the refresh in UpdateInfo does
        // not write back to the agent. The id is captured by value because each box needs its own.
        connect(check, &QCheckBox::clicked, this, [this, id] {
            switch (id) {
                case kEraseId:
                    OnChkErase();
                    break;
                case kBlankCheckId:
                    OnChkBlankCheck();
                    break;
                case kProgramId:
                    OnChkProgram();
                    break;
                case kVerifyId:
                    OnChkVerify();
                    break;
                case kSecureId:
                    OnChkSecure();
                    break;
                default:
                    OnChkExtBridge();
                    break;
            }
        });
    }

    ClearInfo(1);
    AddControl(kSummaryId,
               fusewright::kAnchorTopLeft | fusewright::kAnchorGrowWidth | fusewright::kAnchorGrowHeight,
               true, 0, 0, 10000, 10000);
    AddControl(kActionsGroupId, fusewright::kAnchorTopRight, true, 0, 0, 10000, 10000);
    for (const ActionBox& box : kActionBoxes) {
        AddControl(box.id, fusewright::kAnchorTopRight, true, 0, 0, 10000, 10000);
    }
}

CFusewrightInfoDlg::~CFusewrightInfoDlg() {
    // If a page made later has taken the pointer over, it must survive the end of the older page.
    if (g_infoPage == this) {
        g_infoPage = nullptr;
    }
}

CFusewrightInfoDlg* CFusewrightInfoDlg::Instance() {
    return g_infoPage;
}

QCheckBox* CFusewrightInfoDlg::Box(int id) const {
    return findChild<QCheckBox*>(QStringLiteral("id%1").arg(id));
}

int CFusewrightInfoDlg::UpdateInfo(int /*bUnused*/) {
    fusewright::Log(2, "=> CFusewrightInfoDlg::UpdateInfo()");
    if (agent_ == nullptr || agent_->GetBodyInfo() == nullptr) {
        fusewright::Log(2, "<= CFusewrightInfoDlg::UpdateInfo(), i32RetVal = 0");
        return 0;
    }
    // Borrowed from the agent and never deleted here.
    body_ = agent_->GetBodyInfo();
    summary_ = fusewright::BuildInfoSummary(fusewright::GatherInfoSummary(*agent_, *body_));
    summaryControl_->setPlainText(fusewright::ToControlText(summary_));

    const bool locked = agent_->GetDisableAllControlsStatus() != 0;
    for (const ActionBox& box : kActionBoxes) {
        // Not tested for null: the constructor makes a box for every table entry.
        QCheckBox* check = Box(box.id);
        // The lock wins over the box's own flag, but the check mark is still shown as the agent
        // has it.
        check->setEnabled((agent_->*box.enable)() != 0 && !locked);
        check->setChecked((agent_->*box.action)() != 0);
    }
    // Re-forms the address texts from the numbers.
    agent_->SetStartAddress(agent_->GetStartAddress());
    agent_->SetEndAddress(agent_->GetEndAddress());
    fusewright::Log(2, "<= CFusewrightInfoDlg::UpdateInfo(), i32RetVal = 1");
    return 1;
}

void CFusewrightInfoDlg::ClearInfo(int bForgetBody) {
    summary_.clear();
    summaryControl_->clear();
    if (bForgetBody != 0) {
        body_ = nullptr;
    }
}

// Clearing first matters when UpdateInfo returns 0: the page then stays empty instead of keeping
// the old summary. The check boxes keep their state in that case.
void CFusewrightInfoDlg::ResetInfo(int bForgetBody) {
    ClearInfo(bForgetBody);
    UpdateInfo(1);
}

void CFusewrightInfoDlg::FitToParent() {
    if (parentWidget() != nullptr) {
        setGeometry(0, 0, parentWidget()->width(), parentWidget()->height());
        update();
    }
}

namespace {

// Sends the state the box has after the click, as Qt toggles it before emitting clicked. The
// setter gets a reference to a temporary that lives only for the call.
void PassBox(C_FusewrightAgent* agent, const QCheckBox* check, int id) {
    if (agent != nullptr && check != nullptr) {
        (agent->*BoxOf(id).set)(check->isChecked() ? 1 : 0);
    }
}

}  // namespace

void CFusewrightInfoDlg::OnChkErase() {
    PassBox(agent_, Box(kEraseId), kEraseId);
}
void CFusewrightInfoDlg::OnChkBlankCheck() {
    PassBox(agent_, Box(kBlankCheckId), kBlankCheckId);
}
void CFusewrightInfoDlg::OnChkProgram() {
    PassBox(agent_, Box(kProgramId), kProgramId);
}
void CFusewrightInfoDlg::OnChkVerify() {
    PassBox(agent_, Box(kVerifyId), kVerifyId);
}
void CFusewrightInfoDlg::OnChkSecure() {
    PassBox(agent_, Box(kSecureId), kSecureId);
}
void CFusewrightInfoDlg::OnChkExtBridge() {
    PassBox(agent_, Box(kExtBridgeId), kExtBridgeId);
}

// Accepting the key without acting on it keeps it from the base class and from the parent widgets;
// other keys take the usual path.
void CFusewrightInfoDlg::keyPressEvent(QKeyEvent* event) {
    if (fusewright::IsCloseKey(event)) {
        event->accept();
        return;
    }
    CResizeDlg::keyPressEvent(event);
}
