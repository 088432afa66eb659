// The body selection dialog: every body description the program has, with a search box and the
// hint picture of the highlighted body. Typing searches (names containing the trimmed, upper-cased
// text), the arrow keys move through the list, and a click on the picture opens the picture file.
//
// The pictures come from the dialog's own reading of each body description, so the window's body
// and the agent's body stay as they are, whatever the dialog ends with.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "engine/actions/USBWriterInfo.h"

class C_FusewrightAgent;
class CFusewrightCommon;
class HintPictureTip;
class QLabel;
class QLineEdit;
class QListWidget;

class CSelectBodyDlgNew : public QDialog {
public:
    CSelectBodyDlgNew(C_FusewrightAgent* agent, CFusewrightCommon* common, const std::string& programFolder,
                      QWidget* parent = nullptr);

    // The name chosen with OK; empty before.
    std::string GetSelectedName() const { return m_strSelectedName; }

    // What the controls do, callable directly.
    void OnSearchTextChanged();
    void OnSelectionChanged();
    void OnClickPicture();
    void OnOK();

    // The picture path of list entry i: that body's picture, or the default picture for an index
    // beyond the list, a name without a body description, or a body that names none.
    std::string PicturePathOf(int index);
    // The picture shown; empty while none is.
    const std::string& ShownPicture() const { return m_strShownPicture; }
    HintPictureTip* Tip() const { return m_pTip; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Fill(const std::vector<std::string>& names);
    void ShowPictureOf(int index);

    C_FusewrightAgent* m_pAgent;
    CFusewrightCommon* m_pCommon;
    std::string m_strProgramFolder;
    std::string m_strSelectedName;
    std::vector<std::string> m_Names;
    C_USBWriterInfo m_BodyReader;
    QLineEdit* m_pSearch = nullptr;
    QListWidget* m_pList = nullptr;
    QLabel* m_pPicture = nullptr;
    HintPictureTip* m_pTip = nullptr;
    std::string m_strShownPicture;
};
