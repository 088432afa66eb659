/*
 * Builds a list of body names with a search box and returns the name picked. The constructor
 * collects the names once into m_Names; each search then refills the visible list from them, so
 * the full set is never narrowed. An event filter on both controls sends every key to the control
 * that handles it, so the user can type and move through the list without changing focus by hand.
 * OnOK stores the name before it accepts the dialog.
 */
#include "fusewright/SelectBodyDlgNew.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/FusewrightAgent.h"
#include "engine/FusewrightCommon.h"

CSelectBodyDlgNew::CSelectBodyDlgNew(C_FusewrightAgent* agent, CFusewrightCommon* common,
                                     const std::string& programFolder, QWidget* parent)
    : QDialog(parent), m_pAgent(agent), m_pCommon(common), m_strProgramFolder(programFolder) {
    setObjectName(QStringLiteral("id166"));
    setWindowTitle(QStringLiteral("Select Body"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Search:"), this));
    m_pSearch = new QLineEdit(this);
    m_pSearch->setObjectName(QStringLiteral("id1153"));
    row->addWidget(m_pSearch);
    layout->addLayout(row);
    m_pList = new QListWidget(this);
    m_pList->setObjectName(QStringLiteral("id1152"));
    layout->addWidget(m_pList);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("id1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("id2"));
    layout->addWidget(buttons);
    // OK goes through OnOK and not straight to accept, so that pressing it with nothing selected
    // leaves the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &CSelectBodyDlgNew::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_pSearch, &QLineEdit::textChanged, this, &CSelectBodyDlgNew::OnSearchTextChanged);
    // Both controls need the filter: the list passes typed text to the search box, and the search
    // box passes the up and down arrows to the list.
    m_pSearch->installEventFilter(this);
    m_pList->installEventFilter(this);

    TextList files;
    m_pAgent->GetDeviceInfoList(files);
    for (int i = 0; i < files.GetCount(); ++i) {
        m_Names.emplace_back(m_pCommon->GetFileName(files.GetAt(i), false));
    }
    Fill(m_Names);
    TextList pieces;
    // Only the part of the agent's body name before the first "/" is compared with the list.
    m_pCommon->SplitString(m_pAgent->GetBodyName(), "/", pieces);
    const std::string current = pieces.GetCount() > 0 ? std::string(pieces.GetAt(0)) : std::string();
    // Row 0 is the fallback when the current body is not among the names or no body is set.
    int selected = 0;
    for (size_t i = 0; i < m_Names.size(); ++i) {
        if (m_Names[i] == current) {
            selected = static_cast<int>(i);
            break;
        }
    }
    if (!m_Names.empty()) {
        m_pList->setCurrentRow(selected);
    }
    m_pList->setFocus();
}

void CSelectBodyDlgNew::Fill(const std::vector<std::string>& names) {
    m_pList->clear();
    for (const std::string& name : names) {
        m_pList->addItem(QString::fromStdString(name));
    }
}

void CSelectBodyDlgNew::OnSearchTextChanged() {
    const std::string search = m_pSearch->text().trimmed().toUpper().toStdString();
    if (search.empty()) {
        Fill(m_Names);
        // Clearing the search leaves no current row, so OK does nothing until the user picks one.
        m_pList->setCurrentRow(-1);
        return;
    }
    std::vector<std::string> found;
    // Both sides are upper-cased for the comparison, but the name is kept as it was: " zt1 "
    // becomes "ZT1", which finds "ZT100A" and passes over "ZT400A".
    for (const std::string& name : m_Names) {
        if (QString::fromStdString(name).toUpper().toStdString().find(search) != std::string::npos) {
            found.push_back(name);
        }
    }
    Fill(found);
    // The first match becomes current, so OK can follow the typing at once. Without a match the
    // list is empty and OnOK returns without closing.
    if (!found.empty()) {
        m_pList->setCurrentRow(0);
    }
}

void CSelectBodyDlgNew::OnOK() {
    QListWidgetItem* item = m_pList->currentItem();
    if (item == nullptr || !item->isSelected()) {
        return;
    }
    m_strSelectedName = item->text().toStdString();
    accept();
}

bool CSelectBodyDlgNew::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int pressed = static_cast<QKeyEvent*>(event)->key();
        // Up and down belong to the list, every other key to the search box.
        QWidget* target = pressed == Qt::Key_Up || pressed == Qt::Key_Down ? static_cast<QWidget*>(m_pList) : m_pSearch;
        // Return, Enter and Escape are left where they were pressed, so the dialog can still act
        // on them.
        if (watched != target && pressed != Qt::Key_Return && pressed != Qt::Key_Enter &&
            pressed != Qt::Key_Escape) {
            target->setFocus();
            const auto* key = static_cast<QKeyEvent*>(event);
            // sendEvent delivers at once, so a copy on the stack is enough. It passes through this
            // filter again, but now the watched control is the target, so it is not forwarded a
            // second time.
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
            QCoreApplication::sendEvent(target, &copy);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
