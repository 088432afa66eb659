// The UI service of the dialog programs: message boxes and file dialogs with Qt Widgets.
#pragma once

#include <QString>

#include "platform/UiService.h"

namespace optiontools {

class QtUiService final : public platform::UiService {
public:
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
    std::optional<std::string> ChooseFile(const platform::FileDialogRequest& request) override;
    void ProcessEvents() override;
};

// A Windows filter ("Bin Files (*.Bin)|*.Bin|All Files (*.*)|*.*||") as a Qt filter list
// ("Bin Files (*.Bin *.bin *.BIN);;All Files (*)"). Names here are case-sensitive, so each pattern
// also stands in lower and upper case; "*.*" matches every file.
QString QtFileFilter(const std::string& windowsFilter);

}  // namespace optiontools
