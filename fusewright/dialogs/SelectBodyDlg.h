// The older body selection dialog: a combo box of the device names of every body description the
// writer information holds for the writers of this program (writer types 1 and 2), with the
// agent's body selected. OK keeps the combo box's text as the chosen name.
#pragma once

#include <QDialog>
#include <string>

class C_FusewrightAgent;
class C_USBWriterInfo;
class QComboBox;

class CSelectBodyDlg : public QDialog {
public:
    CSelectBodyDlg(C_USBWriterInfo* writerInfo, C_FusewrightAgent* agent, QWidget* parent = nullptr);

    // The name chosen with OK; empty before.
    std::string GetSelectedName() const { return m_strSelectedName; }

    void OnInitDialog();
    void OnOK();

    QComboBox* Bodies() const { return m_pBodies; }

private:
    C_USBWriterInfo* m_pWriterInfo;
    C_FusewrightAgent* m_pAgent;
    std::string m_strSelectedName;
    QComboBox* m_pBodies = nullptr;
};
