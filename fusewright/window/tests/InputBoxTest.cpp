// The input box and the two window commands that ask through it: the charge time and the
// writer ID.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <string>

#include "emulator/Emulator.h"
#include "emulator/WriterMemory.h"
#include "engine/agent/FusewrightAgent.h"
#include "fusewright/dialogs/FusewrightInputDlg.h"
#include "fusewright/testing/WindowTestFixture.h"
#include "fusewright/window/FusewrightDlg.h"

namespace {

using namespace fusewright;

// Gives null when the box has no such field; the callers use the result unchecked.
QLineEdit* Edit(QDialog& box) {
    return box.findChild<QLineEdit*>("id1045");
}
// Presses a button by its number; in these tests 1 is OK and 2 is Cancel.
void Click(QDialog& box, int id) {
    QTest::mouseClick(box.findChild<QPushButton*>(QStringLiteral("id%1").arg(id)), Qt::LeftButton);
}

// Stands in for the user at the window's input boxes. A test sets an answer first and then calls
// the command, which runs it when the box would open.
class InputBoxTest : public fwtests::WindowTest {
protected:
    // Answers every input box the window opens: types the text and presses OK, or Cancel for
    // nothing; remembers the box's notice and default text.
    void Answer(CFusewrightDlg& dlg, std::function<void(QDialog&)> answer) {
        // The notice and the default text are read before the answer runs, since the answer may
        // overwrite the field. The runner keeps a pointer to the fixture, which outlives the
        // dialogs made inside the tests.
        dlg.SetModalRunner([this, answer](QDialog& box) {
            notice_ = box.findChild<QWidget*>("id1142")->property("text").toString().toStdString();
            default_ = Edit(box)->text().toStdString();
            answer(box);
            return box.result();
        });
    }
    // The text is captured by value because the returned function runs after this call has ended.
    static std::function<void(QDialog&)> Type(const QString& text) {
        return [text](QDialog& box) {
            Edit(box)->setText(text);
            Click(box, 1);
        };
    }
    // Overwritten by each box, so they tell of the last one answered.
    std::string notice_, default_;
};

TEST_F(InputBoxTest, EmptyTextIsRefusedByTheBoxItself) {
    CFusewrightInputDlg box(QStringLiteral("Input Password"), 1, 0, QString());
    box.show();
    EXPECT_EQ(box.windowTitle(), "Input Box");
    EXPECT_EQ(Edit(box)->echoMode(), QLineEdit::Password);
    Edit(box)->setText(QStringLiteral("ab1"));
    EXPECT_EQ(Edit(box)->displayText(), "***");
    Edit(box)->clear();
    EXPECT_EQ(Edit(box)->maxLength(), QLineEdit().maxLength());  // no limit of its own
    Click(box, 1);
    // OK on an empty field shows the message and leaves the box open, so it takes Cancel to close
    // it.
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_EQ(ui_.Messages()[0].text, "Input data is failed, please check!");
    EXPECT_EQ(ui_.Messages()[0].caption, "Data Fail");
    EXPECT_TRUE(box.isVisible());
    Click(box, 2);
    EXPECT_EQ(box.result(), QDialog::Rejected);
    EXPECT_TRUE(box.GetInputText().isEmpty());
}

TEST_F(InputBoxTest, ChargeTimeIsReadAsTheCLibraryReadsANumber) {
    CFusewrightDlg dlg;
    dlg.show();
    struct Case {
        const char* text;
        uint16_t stored;
    };
    // Leading blanks and a sign are taken, reading stops at the first other character, and the
    // result is cut to 16 bits: 70000 - 65536 = 4464, and -1 becomes 65535. The last text is first
    // held at the number type's limit, whose low 16 bits are all ones; its own low bits would give
    // 59391.
    const Case cases[] = {
        {"70000", 4464}, {"  -1", 65535}, {"+35ms", 35}, {"abc", 0}, {"99999999999", 65535},
    };
    for (const Case& c : cases) {
        Answer(dlg, Type(QString::fromLatin1(c.text)));
        dlg.OnMenuBtnSetChargeTime();
        EXPECT_EQ(dlg.Agent()->GetVDDTargetBoardChargeTime(), c.stored) << c.text;
    }
    EXPECT_EQ(notice_, "Enter the charge time for target board (in ms).");
    // The box starts with the current value; Cancel keeps it.
    dlg.Agent()->SetVDDTargetBoardChargeTime(250);
    Answer(dlg, [](QDialog& box) { Click(box, 2); });
    dlg.OnMenuBtnSetChargeTime();
    EXPECT_EQ(default_, "250");
    EXPECT_EQ(dlg.Agent()->GetVDDTargetBoardChargeTime(), 250);
}

TEST_F(InputBoxTest, WriterIdNeedsExactlyOneWriterAndPrintableBytes) {
    CFusewrightDlg dlg;
    dlg.show();
    // No writer: the write fails and nothing says it was done.
    Answer(dlg, Type(QStringLiteral("LINE-7")));
    dlg.OnMenuBtnSetWriterID();
    EXPECT_EQ(notice_, "Input Writer ID");
    ASSERT_EQ(ui_.Messages().size(), 1u);
    // The capital D tells the command's failure message from the box's own refusal, which reads
    // "Input data".
    EXPECT_EQ(ui_.Messages()[0].text, "Input Data is failed, please check!");
    EXPECT_EQ(ui_.Messages()[0].caption, "Set Writer ID");

    // Uses the fixture's emulator folder, so the writer plugged in here is the one the window
    // finds.
    emulator::Emulator writers(emulatorRoot_.Path());
    emulator::WriterIdentity id;
    id.serial = "QVINPUT01";
    ASSERT_TRUE(writers.Plug(id));
    // Matches the writer's user area to the offset the agent uses, so that the ID can be read back
    // from there below.
    ASSERT_TRUE(writers.SetSectorOffset(id.serial, dlg.Agent()->GetUserAreaSectorOffset()));

    // A character outside printable ASCII is not taken, and the box holds at most 32 bytes.
    ui_.Clear();
    Answer(dlg, [](QDialog& box) {
        EXPECT_EQ(Edit(box)->maxLength(), 32);
        Edit(box)->setText(QStringLiteral("caf\u00e9"));
        // OK is refused and the box stays open, so the second click is needed to end it. The
        // single message expected afterwards shows that cancelling adds none.
        Click(box, 1);
        Click(box, 2);
    });
    dlg.OnMenuBtnSetWriterID();
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_EQ(ui_.Messages()[0].text, "Input data is failed, please check!");

    ui_.Clear();
    // Enabled first, so that finding the item disabled afterwards proves the successful write did
    // it.
    dlg.EnableMenuItemAndRedraw(ID_SET_WRITER_ID, true);
    Answer(dlg, Type(QStringLiteral("LINE-7")));
    dlg.OnMenuBtnSetWriterID();
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_EQ(ui_.Messages()[0].text, "Set Writer ID Completed!");
    EXPECT_FALSE(Enabled(dlg, ID_SET_WRITER_ID));
    EXPECT_EQ(dlg.WriterIdPresent(), 1);
    // Reads past the 32 bytes an ID may take: the six letters end with a zero at offset 6, and
    // offset 32, the first byte behind the longest ID, reads 0xFF.
    uint8_t stored[34] = {};
    ASSERT_TRUE(writers.ReadMemory(id.serial, emulator::kMemFlash, emulator::kUserAreaAddress, stored, 34));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(stored), 6), "LINE-7");
    EXPECT_EQ(stored[6], 0x00);
    EXPECT_EQ(stored[32], 0xFF);
}

}  // namespace
