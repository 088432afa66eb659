// The advance settings of an export: the writer binding (old and new writer ID) and the password
// of the mass-production package. The values go into the agent, and from there into every later
// configuration file.
//
// The password and its confirmation start empty on every opening, whatever the agent holds; the
// dialog never shows or logs a stored password. Each text is limited to 32 bytes.
#pragma once

#include <QDialog>

#include "foundation/common/CLString.h"

class C_FusewrightAgent;
class QLineEdit;
class QShowEvent;

class CFusewrightExportAdvanceDlg : public QDialog {
public:
    static constexpr int kTextBytes = 32;

    explicit CFusewrightExportAdvanceDlg(C_FusewrightAgent* agent, QWidget* parent = nullptr);

    // Loads the writer IDs from the agent and empties the password fields.
    void OnInitDialog();
    // Checks both rules and stores the three texts; a failed rule shows its message and keeps the
    // dialog open with nothing stored.
    void OnBtnSet();
    // Closes; the agent keeps its values.
    void OnCancel();
    void reject() override { OnCancel(); }

    // Old and new writer ID both empty (no binding), or both set, different (letter case counts)
    // and a new ID that is not all 0xFF bytes.
    bool CheckWriterIDs();
    // Both password fields empty (no password), or equal (letter case counts) and not all 0xFF.
    bool CheckPassword();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Takes the texts from the edits.
    void UpdateData();

    C_FusewrightAgent* m_pAgent;
    QLineEdit* m_pOldWriterID;
    QLineEdit* m_pNewWriterID;
    QLineEdit* m_pPassword;
    QLineEdit* m_pConfirm;
    C_CLString m_strOldWriterID;
    C_CLString m_strNewWriterID;
    C_CLString m_strPassword;
    C_CLString m_strConfirm;
};
