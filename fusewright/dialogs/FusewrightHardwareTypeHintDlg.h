// The hardware-type hint: a message with the picture of the hardware the selected body needs,
// shown after a body change and before a download that needs particular hardware. A click on the
// picture opens the picture file with the desktop's opener.
#pragma once

#include <QDialog>
#include <string>

class C_FusewrightAgent;
class C_WriterDaughterBoardInfo;
class CFusewrightCommon;
class HintPictureTip;
class QLabel;
class QPushButton;

class CFusewrightHardwareTypeHintDlg : public QDialog {
public:
    enum : int { kPictureId = 1163, kTextId = 1162, kButtonId = 1135 };

    // An empty button text keeps "OK".
    CFusewrightHardwareTypeHintDlg(C_FusewrightAgent* agent, CFusewrightCommon* common, const std::string& hintText,
                                   const std::string& buttonText, QWidget* parent = nullptr);

    // Opens the body's picture (the default picture when it names none).
    void OnClickPicture();
    // The picture shown; empty while none is.
    const std::string& ShownPicture() const { return m_strShownPicture; }
    HintPictureTip* Tip() const { return m_pTip; }

private:
    C_FusewrightAgent* m_pAgent;
    const C_WriterDaughterBoardInfo* m_pBody = nullptr;
    QLabel* m_pPicture = nullptr;
    QLabel* m_pText = nullptr;
    QPushButton* m_pButton = nullptr;
    HintPictureTip* m_pTip = nullptr;
    std::string m_strShownPicture;
};
