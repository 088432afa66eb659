// Hint pictures: which file a body's picture is, that only PNG pictures inside the hint folder are
// shown or opened, and the two dialogs that show them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/actions/USBWriterInfo.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/common/FusewrightCommon.h"
#include "fusewright/controls/CustomToolTip.h"
#include "fusewright/controls/HintPicture.h"
#include "fusewright/controls/HintPictureTip.h"
#include "fusewright/dialogs/FusewrightHardwareTypeHintDlg.h"
#include "fusewright/dialogs/SelectBodyDlg.h"
#include "fusewright/dialogs/SelectBodyDlgNew.h"
#include "fusewright/testing/WindowTestFixture.h"
#include "platform/testing/ChangeAfterCheck.h"
#include "platform/testing/RecordingLauncher.h"

namespace {

namespace fs = std::filesystem;

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A hint folder with two pictures, a text file named like a picture and a link out of the folder
// to a picture beside it; an agent that knows the folder and its default picture.
class HintPictureTest : public testing::Test {
protected:
    // Lays out the files before the agent is told of them. Real pictures go both inside and beside
    // the hint folder, so a refusal can be traced to the place of a file and not to its content.
    HintPictureTest() : useLauncher_(launcher_) {
        hints_ = root_.Path() + "/hints";
        fs::create_directories(hints_);
        fs::create_directories(root_.Path() + "/bodies");
        Picture(hints_ + "/board.png");
        Picture(hints_ + "/default.png");
        Picture(root_.Path() + "/outside.png");
        // A picture by name but a shell script by content: the extension alone must not be enough
        // to get it shown or opened.
        WriteText(hints_ + "/script.png", "#!/bin/sh\necho run\n");
        // The link lies in the hint folder while its target does not, so comparing the unresolved
        // path with the folder would let it pass.
        fs::create_symlink(root_.Path() + "/outside.png", hints_ + "/link.png");
        agent_.SetHintPicFilePath(C_CLString(hints_));
        agent_.SetHintPicDefaultFileName(C_CLString(hints_ + "/default.png"));
    }

    // Returns void because ASSERT_TRUE can only be used in a function without a result. The 16 x
    // 12 size differs from the 40 x 30 asked for later, so a pixmap of that size must have been
    // scaled.
    static void Picture(const std::string& path) {
        QImage image(16, 12, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    }

    // A body description file of its own name; the picture key only when one is given.
    std::string Body(const std::string& name, const char* picture) {
        const std::string path = root_.Path() + "/bodies/" + name + ".dev";
        std::string text = "[DeviceInfo]\nDeviceName=" + name + "\n[FusewrightInfo]\n";
        if (picture != nullptr) {
            text += std::string("HintPictureFilePath=") + picture + "\n";
        }
        WriteText(path, text);
        return path;
    }

    C_WriterDaughterBoardInfo* Load(const std::string& path) {
        reader_.ReloadDeviceInfoFile(path.c_str());
        return reader_.GetDaughterBoardCount() > 0 ? reader_.GetDaughterBoard(0) : nullptr;
    }

    // Members are destroyed in reverse order: the folder, declared first, outlives everything that
    // may refer to its files, and useLauncher_, declared last, goes before the launcher it refers
    // to.
    fwtest::TestFolder root_{"hint-pictures"};
    std::string hints_;
    C_FusewrightAgent agent_;
    CFusewrightCommon common_;
    C_USBWriterInfo reader_;
    platform::RecordingLauncher launcher_;
    platform::ScopedLauncher useLauncher_;
};

// Takes each body through the whole path: description file, reader, HintPicturePath, then the
// opener and the label. Both ends must agree, so a picture is either opened and shown or neither.
TEST_F(HintPictureTest, OnlyPicturesInsideTheHintFolderAreShownOrOpened) {
    struct Case {
        const char* what;
        const char* picture;  // null: the body names none
        std::string path;     // what the body's picture is
        bool opens;
    };
    // The refusals come at two stages. A name that leads out of the folder gives an empty path,
    // while a missing file or a text file keeps its path and fails when it is opened. An absolute
    // name is appended, not followed: /etc/passwd becomes a path below the hint folder, where no
    // such file exists.
    const std::vector<Case> cases = {
        {"a picture of the folder", "board.png", hints_ + "/board.png", true},
        {"with a trailing ';' and blanks", " board.png ; ", hints_ + "/board.png", true},
        {"in another letter case", "BOARD.PNG", hints_ + "/board.png", true},
        {"no picture named", nullptr, hints_ + "/default.png", true},
        {"a missing file", "gone.png", hints_ + "/gone.png", false},
        {"a text file named like a picture", "script.png", hints_ + "/script.png", false},
        {"out of the folder by ..", "../outside.png", "", false},
        {"out of the folder by a link", "link.png", "", false},
        {"an absolute name, joined to the folder", "/etc/passwd", hints_ + "//etc/passwd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The launcher's list grows over the cases, so each one is compared with the list before
        // it plus at most one document.
        const std::vector<std::string> before = launcher_.Documents();
        C_WriterDaughterBoardInfo* body = Load(Body("ZT9", c.picture));
        ASSERT_NE(body, nullptr);
        const std::string path = fusewright::HintPicturePath(agent_, body);
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(fusewright::OpenHintPicture(path), c.opens);
        std::vector<std::string> expected = before;
        if (c.opens) {
            expected.push_back(c.path);
        }
        EXPECT_EQ(launcher_.Documents(), expected);

        QLabel label;
        EXPECT_EQ(fusewright::ShowHintPicture(label, path, QSize(40, 30)), c.opens);
        EXPECT_EQ(label.size() == QSize(40, 30), c.opens);
    }
    // Without a body the default picture; without a hint folder no picture at all.
    EXPECT_EQ(fusewright::HintPicturePath(agent_, nullptr), hints_ + "/default.png");
    agent_.SetHintPicFilePath(C_CLString(""));
    EXPECT_EQ(fusewright::HintPicturePath(agent_, nullptr), "");
}

// The picture shown, or handed to the opener, is the file judged a PNG picture: it is judged and
// read on one open, no further than its size there, and never opened again by its name.
TEST_F(HintPictureTest, ThePictureShownIsTheFileThatWasJudged) {
    const std::string path = hints_ + "/checked.png";
    // The helper gets one callback that writes the picture and one that tells whether the code
    // under test showed it. The 16 x 12 picture must come out as a 40 x 30 pixmap.
    fwtest::ExpectReadsOnlyTheCheckedFile(
        path, [&] { Picture(path); },
        [&] {
            QLabel label;
            return fusewright::ShowHintPicture(label, path, QSize(40, 30)) && label.size() == QSize(40, 30) &&
                   label.pixmap().size() == QSize(40, 30);
        });
    fwtest::ExpectReadsOnlyTheCheckedFile(
        path, [&] { Picture(path); },
        [&] { return fusewright::OpenHintPicture(path) && launcher_.Documents() == std::vector<std::string>{path}; });
}

TEST_F(HintPictureTest, HardwareHintShowsTheTextAndTheBodysPicture) {
    C_WriterDaughterBoardInfo* body = Load(Body("ZT9", "board.png"));
    // The dialog is handed no body and finds the picture through the agent, so the body is set
    // first. The empty button text passed below stands for OK.
    agent_.SetBodyInfo(body, 1, 0);
    CFusewrightHardwareTypeHintDlg dialog(&agent_, &common_, "Use the power extender board.", "", nullptr);
    dialog.show();
    EXPECT_EQ(dialog.findChild<QLabel*>("id1162")->text(), "Use the power extender board.");
    EXPECT_EQ(dialog.findChild<QPushButton*>("id1135")->text(), "OK");
    EXPECT_EQ(dialog.ShownPicture(), hints_ + "/board.png");
    QLabel* picture = dialog.findChild<QLabel*>("id1163");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width(), picture->height());

    // The first mouse move makes the tooltip over the picture; a click opens the picture.
    EXPECT_EQ(dialog.Tip()->ToolTip(), nullptr);
    QTest::mouseMove(picture);
    // Sent straight to the label as well, so a move arrives even if the simulated cursor move
    // above brings no event.
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(picture, &move);
    ASSERT_NE(dialog.Tip()->ToolTip(), nullptr);
    EXPECT_EQ(dialog.Tip()->ToolTip()->ToolCount(), 1);
    QTest::mouseClick(picture, Qt::LeftButton);
    EXPECT_EQ(launcher_.Documents(), std::vector<std::string>{hints_ + "/board.png"});

    QTest::mouseClick(dialog.findChild<QPushButton*>("id1135"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    CFusewrightHardwareTypeHintDlg other(&agent_, &common_, "x", "Continue", nullptr);
    EXPECT_EQ(other.findChild<QPushButton*>("id1135")->text(), "Continue");
}

// Four bodies of writer types 0 to 3 are added out of order, and types 1 and 2 are offered: ZTC1,
// then ZTC2. The agent's body is preselected, but the selected name stays empty until OK stores
// it.
TEST_F(HintPictureTest, OlderBodySelectionOffersTheWritersBodies) {
    C_USBWriterInfo bodies;
    const std::pair<const char*, int> files[] = {{"ZTC1", 1}, {"ZTC3", 3}, {"ZTC2", 2}, {"ZTC0", 0}};
    for (const auto& [name, type] : files) {
        const std::string path = root_.Path() + "/bodies/" + name + ".dev";
        WriteText(path, std::string("[DeviceInfo]\nDeviceName=") + name +
                            "\nWriterTypeSupport=" + std::to_string(type) + "\n");
        bodies.AddDeviceInfoFile(path.c_str());
    }
    agent_.SetBodyName("ZTC2");
    CSelectBodyDlg dialog(&bodies, &agent_);
    dialog.show();
    QComboBox* box = dialog.findChild<QComboBox*>("id1102");
    ASSERT_EQ(box, dialog.Bodies());
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(0), "ZTC1");
    EXPECT_EQ(box->itemText(1), "ZTC2");
    EXPECT_EQ(box->currentText(), "ZTC2");
    EXPECT_EQ(dialog.GetSelectedName(), "");
    box->setCurrentIndex(0);
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetSelectedName(), "ZTC1");

    agent_.SetBodyName("ZTC3");  // not a body of these writers: nothing is selected
    CSelectBodyDlg other(&bodies, &agent_);
    EXPECT_EQ(other.Bodies()->currentText(), "");
}

TEST_F(HintPictureTest, BodySelectionShowsThePictureOfTheHighlightedBody) {
    TextList files;
    files.Add(C_CLString(Body("ZTA1", "board.png")));
    files.Add(C_CLString(Body("ZTB2", nullptr)));
    files.Add(C_CLString(Body("ZTA3", "gone.png")));
    agent_.SetDeviceInfoList(files);
    // The agent's own body stays whatever the dialog reads.
    C_USBWriterInfo windowReader;
    // The body handed to the agent comes from a reader of its own, apart from what the dialog
    // loads, so the pointer comparison at the end can tell whether the dialog replaced it.
    windowReader.ReloadDeviceInfoFile(files.GetAt(1).c_str());
    C_WriterDaughterBoardInfo* selected = windowReader.GetDaughterBoard(0);
    agent_.SetBodyInfo(selected, 1, 0);

    auto dialog = std::make_unique<CSelectBodyDlgNew>(&agent_, &common_, root_.Path() + "/", nullptr);
    dialog->show();
    auto* list = dialog->findChild<QListWidget*>("id1152");
    auto* search = dialog->findChild<QLineEdit*>("id1153");
    EXPECT_EQ(list->currentItem()->text(), "ZTB2");
    EXPECT_EQ(dialog->ShownPicture(), hints_ + "/default.png");

    // Blanks around the search text and its letter case do not count: zta finds ZTA1 and ZTA3 but
    // not ZTB2. The first hit becomes the highlighted one, hence its picture.
    search->setText("  zta ");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(dialog->ShownPicture(), hints_ + "/board.png");
    list->setCurrentRow(1);  // ZTA3: its picture is missing, the last one stays
    EXPECT_EQ(dialog->ShownPicture(), hints_ + "/board.png");
    // Row 5 is beyond the two listed bodies and falls back to the default picture.
    EXPECT_EQ(dialog->PicturePathOf(5), hints_ + "/default.png");

    // With no hit the last picture stays on view, but it belongs to no highlighted body: a click
    // opens nothing and OK leaves the result at 0.
    search->setText("nothing");
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(dialog->ShownPicture(), hints_ + "/board.png");
    dialog->OnClickPicture();
    EXPECT_TRUE(launcher_.Documents().empty());
    dialog->OnOK();
    EXPECT_EQ(dialog->result(), 0);

    search->setText("ZTA1");
    dialog->OnClickPicture();
    EXPECT_EQ(launcher_.Documents(), std::vector<std::string>{hints_ + "/board.png"});
    dialog->OnOK();
    EXPECT_EQ(dialog->GetSelectedName(), "ZTA1");
    // OK only reports the name. The agent still has the body and the name it had before, so
    // changing them is left to the caller.
    EXPECT_EQ(agent_.GetBodyInfo(), selected);
    EXPECT_EQ(std::string(agent_.GetBodyName()), "ZTB2");
}

// A body that needs particular hardware brings the hint dialog after it is selected.
class HardwareHintWindowTest : public fwtests::WindowTest {};

// The sandbox body gets its two hint keys before the window is created. ZT100A comes first as the
// counter-check: selecting it brings no hint, so the one recorded later is due to the second body.
TEST_F(HardwareHintWindowTest, SelectingABodyThatNeedsHardwareShowsTheHint) {
    const fwtests::SandboxBody body("ZT9HINT", "ZT100A");
    body.Set("FusewrightInfo", "Scribe2SupportType1", "2");
    body.Set("FusewrightInfo", "ScribeIISupportTypeSelBodyHintMsg", "Connect the power extender board.");
    CFusewrightDlg dlg;
    std::vector<std::string> hints;
    // Takes the place of running a dialog modally: each one is answered with 1 at once, and the
    // hint's text is read here, while the dialog exists.
    dlg.SetModalRunner([&](QDialog& dialog) {
        if (auto* hint = dynamic_cast<CFusewrightHardwareTypeHintDlg*>(&dialog)) {
            hints.push_back(hint->findChild<QLabel*>("id1162")->text().toStdString());
        }
        return 1;
    });
    dlg.show();
    ASSERT_EQ(dlg.ChangeBodySetting("ZT100A", 1, 1), 0u);
    EXPECT_TRUE(hints.empty());
    // The name is given in lower case and still finds ZT9HINT.
    ASSERT_EQ(dlg.ChangeBodySetting("zt9hint", 1, 1), 0u);
    EXPECT_EQ(hints, std::vector<std::string>{"Connect the power extender board."});
}

}  // namespace
