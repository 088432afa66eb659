/*
 * Shows the usage text in a read-only, scrollable box with an OK button that closes the dialog.
 * The text is assembled on each call from a fixed table of lines, joined with CR LF, and the
 * constructor converts the line ends for display. The switches are plain text here: nothing in
 * this code parses them, so an edit to the table changes only what the user reads.
 */
#include "elevrun/HelpInfo.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The widgets are created with this dialog as their parent, so Qt deletes them along with it and
// no pointers need to be kept.
CHelpInfo::CHelpInfo(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("id103"));
    setWindowTitle(QStringLiteral("Usage"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QPlainTextEdit(this);
    text->setObjectName(QStringLiteral("id1016"));
    text->setReadOnly(true);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The edit shows CR LF line ends as one line break.
    text->setPlainText(UsageText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    layout->addWidget(text);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("id1"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Without the alignment the button would be stretched over the full width of the layout.
    layout->addWidget(ok, 0, Qt::AlignRight);
    resize(520, 420);
}

// Returns a fresh string, so a caller can change it in place, as the constructor does with
// replace().
QString CHelpInfo::UsageText() {
    static const char* const kLines[] = {
        "Date: 2008.5.10",
        "Function: Running an application as another user.",
        "",
        "Elevrun usage:",
        "    Elevrun /h",
        "    Elevrun /?",
        "    Elevrun /l:username",
        "    Elevrun /qd:username",
        "    Elevrun /s /fd /u:username /p:userpsw /a:appfullpath /pa:param",
        "    Elevrun /s /fd /ua:[username] /p:userpsw /a:appfullpath /pa:param",
        "",
        "Options:",
        "    /h or /? \tDisplay help.",
        "    /fd\t\tForce to dislay the Elevrun's interface.",
        "    /s\t\tRemember the user's password.",
        "    /qd:username\tQuery user's SID.",
        "    /l:username\tLookup the username's privilege.",
        "    /u:username\tUser's name.",
        "    /ua:[username]\tUser must be have administrator's privilege.",
        "    /p:userpsw\tUser's password.",
        "    /a:appfullpath\tApplication's full pathname.",
        "    /pa:param\tThe application's parameter.",
        "",
        "Notes:",
        "    If the username/userpsw/appfullpath have a especial",
        "character,such as space,tab,and the same as the switch",
        "style,you must quote it use ' or \".",
        "",
        "    The switch character is case-insensible.",
        "",
        "     <username> should be in form USER@DOMAIN or DOMAIN\\USER.",
        "",
        "    On VISTA or WIN2008 you must specify the /a:appfullpath parameter,",
        "but /pa:param is optional,and the other parameter is ignored.",
        "",
        "",
    };
    QString text;
    // The loop takes its length from the array, so lines can be added or removed without a count
    // to update. The last line gets its CR LF too, so the text ends in a line break.
    for (const char* line : kLines) {
        text += QString::fromUtf8(line) + QStringLiteral("\r\n");
    }
    return text;
}
