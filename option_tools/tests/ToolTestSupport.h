// What the option-tool tests share (the application object comes from the Qt test support): a fixture with a
// test folder that stands in as the program's folder, a recording UI service and a modal runner that never
// waits, control look-up by resource id, and image builders.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "option_tools/common/OptionFiles.h"
#include "option_tools/common/RadioGroup.h"
#include "option_tools/common/ToolFrame.h"
#include "platform/Module.h"
#include "platform/testing/Files.h"
#include "platform/testing/MemoryBound.h"
#include "platform/testing/RecordingUi.h"
#include "platform/testing/TestFolder.h"

namespace optiontest {

using optiontools::Bytes;

// Bytes that differ from one offset to the next, so a misplaced copy shows.
Bytes Pattern(size_t size, uint8_t seed = 1);
void WriteBytes(const std::string& path, const Bytes& bytes);
// A sparse file of size bytes that begins with head: long files at no cost of disk or time.
void WriteSparse(const std::string& path, const Bytes& head, uint64_t size);
// Longer than any image a writer holds, and than the memory a test may take.
inline constexpr uint64_t kHugeFileSize = uint64_t{6} << 30;
std::string Hex(const Bytes& bytes);

class ToolTest : public ::testing::Test {
protected:
    ToolTest();
    ~ToolTest() override;

    // The program's folder, with a trailing '/'.
    std::string ProgramFolder() const { return folder_.Path() + "/bin/"; }
    std::string Path(const std::string& name) const { return folder_ / name; }
    std::vector<std::string> Texts() const;

    template <typename T>
    static T* Control(const QWidget& parent, int id) {
        T* control = parent.findChild<T*>(optiontools::ResourceName(id));
        EXPECT_NE(control, nullptr) << "no control id" << id;
        return control;
    }
    static void Click(const QWidget& parent, int id) { Control<QAbstractButton>(parent, id)->click(); }
    static std::string Text(const QWidget& parent, int id) {
        return Control<QLineEdit>(parent, id)->text().toStdString();
    }
    static bool Checked(const QWidget& parent, int id) {
        return Control<QAbstractButton>(parent, id)->isChecked();
    }

    fwtest::TestFolder folder_{"fw-options"};
    platform::RecordingUi ui_;
    std::vector<std::string> modalCaptions_;

private:
    platform::ScopedUiService useUi_{ui_};
    optiontools::ModalRunner previousRunner_;
};

}  // namespace optiontest
