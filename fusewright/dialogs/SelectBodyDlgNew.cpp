/*
 * Keeps the file names of all body descriptions in m_Names and shows either all of them or those
 * that match the search. Each change of the current row leads through ShowPictureOf to
 * PicturePathOf, which finds the description by the row's text and reads it into m_BodyReader.
 * Code that refills the list during a search blocks its signals and updates the picture itself. An
 * event filter on the search box and the list sends each key press to the control that should
 * handle it, whichever has the focus.
 */
#include "fusewright/dialogs/SelectBodyDlgNew.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "engine/agent/FusewrightAgent.h"
#include "engine/common/FusewrightCommon.h"
#include "fusewright/controls/HintPicture.h"
#include "fusewright/controls/HintPictureTip.h"
#include "platform/base/AsciiCase.h"

CSelectBodyDlgNew::CSelectBodyDlgNew(C_FusewrightAgent* agent, CFusewrightCommon* common,
                                     const std::string& programFolder, QWidget* parent)
    : QDialog(parent), m_pAgent(agent), m_pCommon(common), m_strProgramFolder(programFolder) {
    setObjectName(QStringLiteral("id166"));
    setWindowTitle(QStringLiteral("Select Body"));
    auto* columns = new QHBoxLayout(this);
    auto* layout = new QVBoxLayout;
    columns->addLayout(layout);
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
    m_pPicture = new QLabel(this);
    m_pPicture->setObjectName(QStringLiteral("id1155"));
    m_pPicture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    columns->addWidget(m_pPicture, 0, Qt::AlignTop);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSelectBodyDlgNew::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_pSearch, &QLineEdit::textChanged, this, &CSelectBodyDlgNew::OnSearchTextChanged);
    connect(m_pList, &QListWidget::currentRowChanged, this, &CSelectBodyDlgNew::OnSelectionChanged);
    m_pSearch->installEventFilter(this);
    m_pList->installEventFilter(this);

    TextList files;
    m_pAgent->GetDeviceInfoList(files);
    for (int i = 0; i < files.GetCount(); ++i) {
        m_Names.emplace_back(m_pCommon->GetFileName(files.GetAt(i), false));
    }
    Fill(m_Names);
    TextList pieces;
    // Only the part of the agent's body name before the first "/" is compared with the file names;
    // with no match the first row is selected.
    m_pCommon->SplitString(m_pAgent->GetBodyName(), "/", pieces);
    const std::string current = pieces.GetCount() > 0 ? std::string(pieces.GetAt(0)) : std::string();
    int selected = 0;
    for (size_t i = 0; i < m_Names.size(); ++i) {
        if (m_Names[i] == current) {
            selected = static_cast<int>(i);
            break;
        }
    }
    if (!m_Names.empty()) {
        // The picture label has no final size yet, so the row change must not load a picture; the
        // end of the constructor does that once the size is fixed.
        const QSignalBlocker quiet(m_pList);
        m_pList->setCurrentRow(selected);
    }
    m_pList->setFocus();
    // The picture is as high as the search box and the list together and 1.3 times as wide.
    this->layout()->activate();
    const int height = m_pList->geometry().bottom() - m_pSearch->geometry().top();
    m_pPicture->setFixedSize(static_cast<int>(height * 1.3), height);
    m_pTip = new HintPictureTip(this, m_pPicture, [this] { OnClickPicture(); });
    ShowPictureOf(m_pList->currentRow());
}

// Looks the body up by the text of the row, not by its index, because a search makes the list
// shorter than the file list. When nothing is found, body stays null and HintPicturePath gets no
// body to take a picture from.
std::string CSelectBodyDlgNew::PicturePathOf(int index) {
    const C_WriterDaughterBoardInfo* body = nullptr;
    if (index >= 0 && index < m_pList->count()) {
        const std::string name = m_pList->item(index)->text().toStdString();
        TextList files;
        m_pAgent->GetDeviceInfoList(files);
        for (int i = 0; i < files.GetCount(); ++i) {
            if (base::EqualNoCase(std::string(m_pCommon->GetFileName(files.GetAt(i), false)), name)) {
                m_BodyReader.ReloadDeviceInfoFile(files.GetAt(i).c_str());
                body = m_BodyReader.GetDaughterBoardCount() > 0 ? m_BodyReader.GetDaughterBoard(0) : nullptr;
                break;
            }
        }
    }
    return fusewright::HintPicturePath(*m_pAgent, body);
}

void CSelectBodyDlgNew::ShowPictureOf(int index) {
    const std::string path = PicturePathOf(index);
    // The path is recorded only when the picture could be shown; otherwise the earlier path stays.
    if (fusewright::ShowHintPicture(*m_pPicture, path, m_pPicture->size())) {
        m_strShownPicture = path;
    }
}

void CSelectBodyDlgNew::OnSelectionChanged() {
    ShowPictureOf(m_pList->currentRow());
}

void CSelectBodyDlgNew::OnClickPicture() {
    // A filled list without a current row still gets here with -1, which PicturePathOf handles as
    // no body.
    if (m_pList->count() > 0) {
        fusewright::OpenHintPicture(PicturePathOf(m_pList->currentRow()));
    }
}

void CSelectBodyDlgNew::Fill(const std::vector<std::string>& names) {
    m_pList->clear();
    for (const std::string& name : names) {
        m_pList->addItem(QString::fromStdString(name));
    }
}

void CSelectBodyDlgNew::OnSearchTextChanged() {
    // Both sides are upper-cased, so " ab " becomes "AB" and finds "xAb1".
    const std::string search = m_pSearch->text().trimmed().toUpper().toStdString();
    // Clearing and refilling would otherwise report row changes in between and load a picture for
    // each.
    const QSignalBlocker quiet(m_pList);
    if (search.empty()) {
        Fill(m_Names);
        // With the search emptied no row is current, so OK does nothing until one is picked; the
        // picture shown last stays.
        m_pList->setCurrentRow(-1);
        return;
    }
    std::vector<std::string> found;
    for (const std::string& name : m_Names) {
        if (QString::fromStdString(name).toUpper().toStdString().find(search) != std::string::npos) {
            found.push_back(name);
        }
    }
    Fill(found);
    // Without a match the list is left empty and the picture unchanged.
    if (!found.empty()) {
        m_pList->setCurrentRow(0);
        ShowPictureOf(0);
    }
}

void CSelectBodyDlgNew::OnOK() {
    QListWidgetItem* item = m_pList->currentItem();
    // Without a current, selected row the dialog stays open and the chosen name is not touched.
    if (item == nullptr || !item->isSelected()) {
        return;
    }
    m_strSelectedName = item->text().toStdString();
    accept();
}

// Up and Down belong to the list and other keys to the search box, so typing "a" while the list
// has the focus moves the focus to the search box and enters the "a" there. Return, Enter and
// Escape pass through for the usual OK and Cancel handling.
bool CSelectBodyDlgNew::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int pressed = static_cast<QKeyEvent*>(event)->key();
        QWidget* target = pressed == Qt::Key_Up || pressed == Qt::Key_Down ? static_cast<QWidget*>(m_pList) : m_pSearch;
        if (watched != target && pressed != Qt::Key_Return && pressed != Qt::Key_Enter &&
            pressed != Qt::Key_Escape) {
            target->setFocus();
            const auto* key = static_cast<QKeyEvent*>(event);
            // The copy passes through this filter again, but then watched equals target, so it is
            // delivered and not forwarded a second time. Returning true stops the original from
            // also acting on the first control.
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
            QCoreApplication::sendEvent(target, &copy);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
