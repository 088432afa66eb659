// The body selection dialog: every body description the program has, with a search box. Typing
// searches (names containing the trimmed, upper-cased text), the arrow keys move through the list.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class C_FusewrightAgent;
class CFusewrightCommon;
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
    void OnOK();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Fill(const std::vector<std::string>& names);

    C_FusewrightAgent* m_pAgent;
    CFusewrightCommon* m_pCommon;
    std::string m_strProgramFolder;
    std::string m_strSelectedName;
    std::vector<std::string> m_Names;
    QLineEdit* m_pSearch = nullptr;
    QListWidget* m_pList = nullptr;
};
