// The program's one-line input box: a notice, one edit field, OK and Cancel. It asks for the
// password of a configuration file, a writer ID and the target board's charge time. OK with an
// empty field is refused by the box itself, so a caller never sees an empty text after OK.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;

class CFusewrightInputDlg : public QDialog {
public:
    static constexpr int kResourceId = 162;

    // bPassword shows '*' for every character; i32MaxLength 0 is no limit.
    CFusewrightInputDlg(const QString& notice, int bPassword, int i32MaxLength, const QString& defaultText,
                        QWidget* parent = nullptr);

    // Takes only printable ASCII characters, so that the length limit counts bytes (a writer ID is
    // stored byte for byte).
    void LimitToPrintableAscii();
    // The box that asks for a writer ID, wherever one is set: "Input Writer ID", at most the
    // ID's 32 bytes, printable ASCII only.
    static std::unique_ptr<CFusewrightInputDlg> MakeWriterIdBox();
    // The entered writer ID as it is stored (the writer-ID box takes one byte per character).
    std::string GetWriterIdText() const { return m_strInput.toLatin1().toStdString(); }

    QString GetInputText() const { return m_strInput; }

    void OnOK();
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

private:
    void OnInitDialog();

    QString m_strNotice;
    QString m_strInput;
    int m_bPassword;
    int m_i32MaxLength;
    QString m_strDefault;
    QLabel* m_pNotice;
    QLineEdit* m_pEdit;
};
