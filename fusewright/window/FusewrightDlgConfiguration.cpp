// The main window's configuration files: saving the set-up into a file and loading one back,
// which selects the recorded body, applies the file's settings over the body's, checks on-line
// mode against the body, moves the embedded program image to its place and drops the settings
// the body does not support.

#include <unistd.h>

#include <QDialog>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/base/ResultCodes.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/ConfigurationRules.h"
#include "engine/process/WriterProcess.h"
#include "fusewright/dialogs/FusewrightInputDlg.h"
#include "fusewright/support/ProgramLog.h"
#include "fusewright/support/WriterRunSupport.h"
#include "fusewright/window/FusewrightDlg.h"
#include "platform/UiService.h"

using namespace fusewright;

namespace {

constexpr char kCaption[] = "Fusewright";

}  // namespace

void CFusewrightDlg::OnBtnSaveSettingConfFile() {
    Log(1, "=> CFusewrightDlg::OnBtnSaveSettingConfFile()");
    if (m_pAgent->GetFilePath().empty() &&
        (m_pAgent->GetProgramAction() != 0 || m_pAgent->GetVerifyAction() != 0)) {
        platform::ShowMessageBox(
            "Please select the download file or disable the actions of program and verify.", kCaption,
            platform::MB_OK);
        return;
    }
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Kind::Save;
    request.filter = "Fusewright Configuration Files (*.hdb)|*.hdb||";
    request.defaultExtension = "hdb";
    if (const std::optional<std::string> chosen = platform::ShowFileDialog(request)) {
        // The window always writes its own kind of file, which never asks for a password.
        const uint32_t dwRetVal = m_pWriterProcess->SaveWriterConfiguration(C_CLString(*chosen), 1);
        if (dwRetVal != 0) {
            platform::ShowMessageBox(std::string(ProcessResultText(dwRetVal)), kCaption, platform::MB_OK);
        }
    }
    Log(1, "<= CFusewrightDlg::OnBtnSaveSettingConfFile()");
}

void CFusewrightDlg::OnBtnLoadSettingConfFile() {
    Log(1, "=> CFusewrightDlg::OnBtnLoadSettingConfFile()");
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Kind::Open;
    request.filter = "Fusewright Configuration Files (*.ini;*.hdb)|*.ini;*.hdb||";
    request.defaultExtension = "ini";
    if (const std::optional<std::string> chosen = platform::ShowFileDialog(request)) {
        // The engine's load decodes an HDB file itself, judging its record before it unpacks the
        // rest: a copy unpacked here first would take whatever the file claims.
        const uint32_t dwRetVal = OnLoadSettingConfFile(C_CLString(*chosen));
        // A body that could not be read has said so; a temporary folder that could not take the
        // file's content is named after the result's text, since the file itself is sound.
        if (dwRetVal != 0 && !m_bBodyFailureShown) {
            std::string text(ProcessResultText(dwRetVal));
            if (const int error = m_pWriterProcess->GetConfigurationTempError(); error != 0) {
                text += "\n" + C_WriterProcess::ConfigurationTempErrorText(error);
            }
            platform::ShowMessageBox(text, kCaption, platform::MB_OK);
        }
    }
    Log(1, "<= CFusewrightDlg::OnBtnLoadSettingConfFile()");
}

uint32_t CFusewrightDlg::OnLoadSettingConfFile(const C_CLString& LoadConfFilePath) {
    Log(2, "=> CFusewrightDlg::OnLoadSettingConfFile(), LoadConfFilePath = %s", LoadConfFilePath.c_str());
    m_bBodyFailureShown = false;
    const auto finish = [&](uint32_t result) {
        CheckSettingMarks();
        Log(2, "<= CFusewrightDlg::OnLoadSettingConfFile(), i32RetVal = 0x%08x", result);
        return result;
    };
    // Everything that can refuse the file is judged before anything of the set-up changes: the
    // record and its password, the body it names and that body's description, and what the body
    // allows of it. The agent cannot be put back, so a refusal must come before it is touched.
    C_WriterProcess::tagConfigurationFile file;
    uint32_t dwRetVal = m_pWriterProcess->ReadWriterConfiguration(LoadConfFilePath, C_CLString(), 1, file);
    if (dwRetVal == engine::kProcessConfigurationPasswordFailed) {
        // One question and one retry; whatever fails after it is a file that cannot be read.
        CFusewrightInputDlg box(QStringLiteral("Input Password"), 1, 0, QString());
        RunModal(box);
        if (box.result() != QDialog::Accepted) {
            return finish(engine::kProcessConfigurationReadFailed);
        }
        const C_CLString password(box.GetInputText().toStdString());
        if (m_pWriterProcess->ReadWriterConfiguration(LoadConfFilePath, password, 1, file) != 0) {
            return finish(engine::kProcessConfigurationReadFailed);
        }
        dwRetVal = 0;
    }
    if (dwRetVal != 0) {
        return finish(dwRetVal);
    }
    BodyDescription found;
    if ((dwRetVal = ReadBodyDescription(file.bodyName, 1, found)) != 0 ||
        (dwRetVal = RefuseBodyForSetUp(found)) != 0) {
        return finish(dwRetVal);
    }
    if (const std::optional<engine::SettingRefusal> refusal = engine::JudgeConfiguration(file, *found.body)) {
        const std::string text = refusal->Text(std::string(LoadConfFilePath));
        Log(2, "**** FAIL: %s ****", text.c_str());
        platform::ShowMessageBox(text, kCaption, platform::MB_ICONERROR);
        m_bBodyFailureShown = true;
        return finish(engine::kProcessConfigurationReadFailed);
    }

    // The program of each of the two reads below is put in place first: a private folder that
    // cannot take it refuses the file while the set-up is still as it was.
    std::string firstProgram, secondProgram;
    const auto Remove = [](const std::string& path) {
        if (!path.empty()) {
            ::unlink(path.c_str());
        }
    };
    if (!m_pWriterProcess->ExtractConfigurationProgram(file, firstProgram) ||
        !m_pWriterProcess->ExtractConfigurationProgram(file, secondProgram)) {
        Remove(firstProgram);
        return finish(engine::kProcessConfigurationReadFailed);
    }

    // The set-up changes from here on: the body, then the record over the body's defaults.
    if ((dwRetVal = SelectBody(std::move(found), 1, 0)) != 0) {
        Remove(firstProgram);
        Remove(secondProgram);
        return finish(dwRetVal);
    }
    if (m_pWriterProcess->ApplyWriterConfiguration(file, firstProgram) != 0) {
        Remove(secondProgram);
        DropProgramFile();
        return finish(engine::kProcessConfigurationReadFailed);
    }
    const C_WriterDaughterBoardInfo* selected = m_pAgent->GetBodyInfo();
    // The mode commands check the extracted program as Load File does and let go of one the body
    // refuses; the second read brings it back, so it is dropped again after that read.
    const bool hadProgram = !m_pAgent->GetFilePath().empty();
    if (m_pAgent->GetOnlineModeEnable() != 0 && selected != nullptr &&
        selected->GetScribeIIDisableOnlineMode() != 0) {
        m_pAgent->SetOnlineModeEnable(0);
        OnMenuBtnOffLineMode();
        platform::ShowMessageBox("This body is not supported on-line mode!!", "", platform::MB_ICONERROR);
    } else if (m_pAgent->GetOnlineModeEnable() != 0) {
        m_pAgent->SetOnlineModeEnable(1);
        OnMenuBtnOnLineMode();
    } else {
        m_pAgent->SetOnlineModeEnable(0);
        OnMenuBtnOffLineMode();
    }
    const bool programRefused = hadProgram && m_pAgent->GetFilePath().empty();
    // The second read applies the file over what the body switch and the mode commands set (the
    // engine removes the image the first read extracted). Failed, it leaves the first read's
    // program, which no download may take from a load reported as failed.
    if (m_pWriterProcess->ApplyWriterConfiguration(file, secondProgram) != 0) {
        DropProgramFile();
        return finish(engine::kProcessConfigurationReadFailed);
    }
    const uint32_t start = m_pAgent->GetStartAddress();
    const uint32_t checksum = m_pAgent->GetBinFileCheckSum();
    const uint32_t end = m_pAgent->GetEndAddress();
    const bool massProduction = file.dwType == 2 || file.dwType == 3;
    if (massProduction) {
        // A mass-production configuration keeps its checksum, not its image, nor the working
        // copy the mode commands made of it.
        DropProgramFile();
        m_pAgent->SetBinFileCheckSum(checksum);
    } else if (programRefused) {
        // Nothing is loaded, as after a program file refused by Load File.
        DropProgramFile();
    } else if (file.dwType == 1) {
        // The image takes its recorded name beside it in the private folder, replacing a program
        // an earlier load left under it, unless the name is one of the folder's own.
        m_pWriterProcess->NameExtractedProgram(file.programFileName);
    }
    if (massProduction || !programRefused) {
        m_pAgent->SetStartAddress(start);
        m_pAgent->SetEndAddress(end);
    }

    if (selected != nullptr) {
        if (!m_pAgent->GetBodyScribe2ReadVdd2().empty()) {
            EnableMenuItemAndRedraw(ID_LOW_VDD_VERIFY, true);
            CheckMenuItemAndRedraw(ID_LOW_VDD_VERIFY, m_pAgent->GetLowVDDVerifyStatus() != 0);
        }
        EnableMenuItemAndRedraw(ID_SET_CHARGE_TIME, true);
        if (selected->GetDisableSettingVDDTargetBoardChargeTime() == 1) {
            EnableMenuItemAndRedraw(ID_SET_CHARGE_TIME, false);
        }
        m_pAgent->SetEraseAction(m_pAgent->GetEraseAction() != 0 && m_pAgent->GetEraseEnable() != 0);
        if (!(m_pAgent->GetADTrimAction() != 0 && selected->GetADTrimValSetupEn() == 1)) {
            m_pAgent->SetADTrim(C_CLString(""), 0, C_CLString(""), 0, 0, 0, C_CLString(""), C_CLString(""), 0,
                                0);
        }
        if (!(m_pAgent->GetOSCTrimAction() != 0 && selected->GetOSCTrimFrequency() > 0 &&
              selected->GetOSCTrimPercentList().GetCount() > 0)) {
            m_pAgent->SetOSCTrim(0, C_CLString(""), C_CLString(""), 0);
            CheckMenuItemAndRedraw(ID_OSC_TRIM, false);
        }
        if (!((m_pAgent->GetProgramTimeLimitAction() != 0 || selected->GetSupportSerialNumber() == 1) &&
              selected->GetProgramLimit() == 1)) {
            m_pAgent->SetProgramTimeLimit(0, 0);
        }
        ApplyOnlineRulesAfterLoad(*selected);
    }
    EnumDevice();
    UpdateInfoPage(1);
    return finish(0);
}

void CFusewrightDlg::ApplyOnlineRulesAfterLoad(const C_WriterDaughterBoardInfo& Body) {
    // The second read brings the record's mode, serial numbers and limit back over what the mode
    // commands of the first read decided (and said): decided again, without a second message.
    if (m_pAgent->GetOnlineModeEnable() != 0 && Body.GetScribeIIDisableOnlineMode() != 0) {
        SetOnlineMode(0);
    }
    engine::FitSettingsToBody(*m_pAgent, Body, 0);
    if (m_pAgent->GetOnlineModeEnable() != 0) {
        m_pAgent->SetSerialNumber(0, 0, 0, 0, 0, TextList(), 0, 0);
        m_pAgent->SetProgramTimeLimit(0, 0);
        m_pAgent->SetOTPLEDNumber(0, 0);
    }
}
