// The whole set-up of the main window as one text, for tests that show a refused command changes
// nothing: every value of the agent with a getter, the serial list, the bytes of the program and
// of its working copy, the selected body, the marks a body change sets and the information page.
#pragma once

#include <QAction>
#include <cstdint>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/AgentObjectFields.h"
#include "engine/agent/FusewrightAgent.h"
#include "fusewright/testing/PrivateFolderFiles.h"
#include "fusewright/window/FusewrightDlg.h"
#include "fusewright/window/FusewrightInfoDlg.h"

namespace fwtests {

// The writer's flash a download of the sample bodies writes into: the application area's parts
// and the program.
inline constexpr uint32_t kWrittenSize = 0x200000;

inline void PutSetUpValue(std::ostringstream& out, const char* name, const C_CLString& value) {
    out << name << '=' << std::string(value) << '\n';
}
template <typename T>
void PutSetUpValue(std::ostringstream& out, const char* name, const T& value) {
    out << name << '=' << static_cast<int64_t>(value) << '\n';
}

inline std::string SetUpText(C_FusewrightAgent& a) {
    std::ostringstream out;
#define FW_PUT_SetGet(name) PutSetUpValue(out, #name, a.Get##name());
#define FW_PUT_Get(name) PutSetUpValue(out, #name, a.Get##name());
#define FW_PUT_Set(name)
#define FW_PUT_None(name)
#define FW_PUT(type, name, initial, reset, access, param, log) FW_PUT_##access(name)
    FW_AGENT_VALUES(FW_PUT)
#undef FW_PUT
#undef FW_PUT_None
#undef FW_PUT_Set
#undef FW_PUT_Get
#undef FW_PUT_SetGet
    PutSetUpValue(out, "EndAddress", a.GetEndAddress());
    TextList serials;
    a.GetSerialNumberListArray(serials);
    for (int i = 0; i < serials.GetCount(); ++i) {
        PutSetUpValue(out, "serial", serials.GetAt(i));
    }
    for (const C_CLString& path : {a.GetFilePath(), a.GetTempFilePath()}) {
        const std::vector<uint8_t> bytes = path.empty() ? std::vector<uint8_t>() : ReadAll(std::string(path));
        out << "bytes of " << std::string(path) << ": " << bytes.size() << " sum "
            << std::accumulate(bytes.begin(), bytes.end(), uint64_t{0}) << '\n';
    }
    return out.str();
}

inline std::string WindowSetUpText(CFusewrightDlg& dlg) {
    std::ostringstream out;
    out << SetUpText(*dlg.Agent());
    const C_WriterDaughterBoardInfo* body = dlg.SelectedBody();
    out << "body " << (body != nullptr ? body->GetFilePath() : std::string("none")) << '\n';
    const auto enabled = [&dlg](int id) { return dlg.Action(id) != nullptr && dlg.Action(id)->isEnabled(); };
    out << "load file " << dlg.LoadFileEnabled() << enabled(fusewright::ID_LOAD_FILE) << '\n';
    out << "serial reader " << enabled(fusewright::ID_SERIAL_NUMBER_READER) << '\n';
    out << "info page\n" << dlg.InfoPage()->SummaryText() << '\n';
    return out.str();
}

}  // namespace fwtests
