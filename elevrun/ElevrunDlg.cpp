/*
 * Builds the run-as dialog in code and passes the user's choice to the Runas object it was given.
 * The fields are filled from that object's request at start-up, the two radio buttons decide which
 * fields can be edited, and OK checks the input before it asks for the start. The dialog closes as
 * accepted only when the start reports success; otherwise it stays open with the input intact. It
 * holds the Runas object by reference, so that object must outlive the dialog.
 */
#include "elevrun/ElevrunDlg.h"

#include <sys/stat.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "elevrun/HelpInfo.h"
#include "elevrun/Runas.h"
#include "platform/UiService.h"
#include "platform/qt/PathField.h"

namespace {

constexpr int kMaxUser = 256;
constexpr int kMaxPath = 512;

QString Id(int id) {
    return QStringLiteral("id%1").arg(id);
}

// Names the widget and hands back the same pointer with its own type, so creation, naming and
// assignment to a typed member fit in one expression.
template <typename W>
W* Named(W* widget, int id) {
    widget->setObjectName(Id(id));
    return widget;
}

// True for anything that exists and is not a directory. stat follows symbolic links, so a dangling
// link counts as absent, and a relative path is resolved against the working directory. Execute
// permission is not checked here.
bool FileExists(const QString& path) {
    struct stat st {};
    const QByteArray bytes = path.toUtf8();
    return !bytes.isEmpty() && stat(bytes.constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

CElevrunDlg::CElevrunDlg(elevrun::Runas& runas, QWidget* parent) : QDialog(parent), runas_(runas) {
    setObjectName(Id(9999));
    setWindowTitle(QStringLiteral("Elevrun"));
    // A default that can be replaced after construction, because the Help button reads the member
    // at each click. The help dialog lives on the stack: exec blocks until it is closed, and its
    // destructor then takes it off the owner's list of children.
    showHelp = [](QWidget* owner) {
        CHelpInfo help(owner);
        help.exec();
    };

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Named(new QLabel(QStringLiteral("Which user do you want to choose?"), this), 1007));
    layout->addWidget(Named(new QLabel(QStringLiteral("Need administrator's privilege to run."), this), 1010));
    currentUser_ = Named(new QRadioButton(QStringLiteral("Current &user"), this), 1003);
    runAs_ = Named(new QRadioButton(QStringLiteral("&Run as:"), this), 1004);
    auto* group = new QButtonGroup(this);
    group->addButton(currentUser_);
    group->addButton(runAs_);
    layout->addWidget(currentUser_);
    layout->addWidget(runAs_);

    auto* grid = new QGridLayout;
    user_ = Named(new QLineEdit(this), 1005);
    user_->setMaxLength(kMaxUser);
    password_ = Named(new QLineEdit(this), 1006);
    password_->setEchoMode(QLineEdit::Password);
    password_->setMaxLength(kMaxUser);
    path_ = Named(new QLineEdit(this), 1008);
    path_->setMaxLength(kMaxPath);
    platform::qt::WidenForPaths(path_);
    auto* browse = Named(new QPushButton(QStringLiteral("&..."), this), 1009);
    auto* userLabel = Named(new QLabel(QStringLiteral("&User name:"), this), 1011);
    // The & shortcut of a label works only through its buddy: Alt+U moves the focus to the user
    // field.
    userLabel->setBuddy(user_);
    passwordLabel_ = Named(new QLabel(QStringLiteral("&Password:"), this), 1012);
    passwordLabel_->setBuddy(password_);
    auto* pathLabel = Named(new QLabel(QStringLiteral("&App path:"), this), 1013);
    pathLabel->setBuddy(path_);
    grid->addWidget(userLabel, 0, 0);
    grid->addWidget(user_, 0, 1, 1, 2);
    grid->addWidget(passwordLabel_, 1, 0);
    grid->addWidget(password_, 1, 1, 1, 2);
    grid->addWidget(pathLabel, 2, 0);
    grid->addWidget(path_, 2, 1);
    grid->addWidget(browse, 2, 2);
    layout->addLayout(grid);
    // The system's prompt asks for the password: the row stays hidden and nothing typed is kept.
    passwordLabel_->hide();
    password_->hide();
    remember_ = Named(new QCheckBox(QStringLiteral("Remember user name"), this), 1019);
    layout->addWidget(remember_);

    auto* buttons = new QHBoxLayout;
    auto* ok = Named(new QPushButton(QStringLiteral("&OK"), this), 1);
    ok->setDefault(true);
    auto* cancel = Named(new QPushButton(QStringLiteral("&Cancel"), this), 2);
    auto* help = Named(new QPushButton(QStringLiteral("&Help"), this), 1014);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    layout->addLayout(buttons);

    connect(currentUser_, &QRadioButton::clicked, this, [this] { OnRadioClicked(); });
    connect(runAs_, &QRadioButton::clicked, this, [this] { OnRadioClicked(); });
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] {
        if (showHelp)
            showHelp(this);
    });

    // Start-up: the current user's button names the account, the fields come from the request.
    std::string name = runas_.GetIdentity().ProcessUserName();
    std::string domain;
    bool given = false;
    if (!name.empty() && runas_.LookupAccountSidText(name, domain, given)) {
        // With the domain host and the name ann the button reads "Current user (host\ann)". The
        // plain label stays when the name is empty or the lookup fails. The three-argument arg()
        // replaces all the markers in one pass, so a %1 within a name is not expanded again.
        currentUser_->setText(QStringLiteral("%1 (%2\\%3)")
                                  .arg(currentUser_->text(), QString::fromStdString(domain), QString::fromStdString(name)));
    }
    const elevrun::RUNAS_PARAM& param = runas_.Param();
    user_->setText(QString::fromStdString(param.strUser));
    path_->setText(QString::fromStdString(param.strAppPath));
    remember_->setChecked(param.bRememberPassword);
    // The current user is preselected even when the request names another one; that name just
    // waits in the disabled field. setChecked does not emit clicked, so the handler has to be
    // called by hand to set the enabled states.
    currentUser_->setChecked(true);
    OnRadioClicked();
}

// Looking at one button is enough, since the group lets only one be checked. Disabled fields keep
// their text, so switching back and forth loses nothing.
void CElevrunDlg::OnRadioClicked() {
    const bool other = runAs_->isChecked();
    user_->setEnabled(other);
    password_->setEnabled(other);
    remember_->setEnabled(other);
}

void CElevrunDlg::OnBrowse() {
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Kind::Open;
    request.filter = "Executable file(*)|*||";
    request.fileName = path_->text().toStdString();
    // No chosen file leaves the path as it was.
    if (const std::optional<std::string> chosen = platform::ShowFileDialog(request))
        path_->setText(QString::fromStdString(*chosen));
}

// Each failed check returns before accept(), which keeps the dialog open for a correction. The
// path is checked first, so with both fields wrong only the message about the file appears.
void CElevrunDlg::OnOK() {
    const QString path = path_->text();
    if (!FileExists(path)) {
        platform::ShowMessageBox("File not exist!", "Elevrun", platform::MB_OK);
        return;
    }
    bool started = false;
    if (runAs_->isChecked()) {
        const std::string user = user_->text().toStdString();
        if (user.empty()) {
            platform::ShowMessageBox("User name can't be empty!", "Elevrun", platform::MB_OK);
            return;
        }
        started = runas_.StartFromDialog(user, path.toStdString(), remember_->isChecked());
    } else {
        // An empty user name stands for the current user, which is why the other branch must
        // refuse one: it would otherwise start the program under the wrong account. The remember
        // box is passed as false here, whatever its state.
        started = runas_.StartFromDialog(std::string(), path.toStdString(), false);
    }
    if (started)
        accept();
}
