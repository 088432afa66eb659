/*
 * Builds the whole hint in its constructor: text and button at fixed dialog-unit positions, then
 * the body's picture if it can be shown, with the text moved aside when the picture needs the
 * room. The picture path comes from the agent and the body selected at construction;
 * OnClickPicture, reached through the picture tip, works the path out again from the same two.
 * Both are kept as plain pointers and must stay valid as long as the dialog can be clicked.
 * Without an agent the hint is just text and button.
 */
#include "fusewright/dialogs/FusewrightHardwareTypeHintDlg.h"

#include <QLabel>
#include <QPushButton>

#include "engine/agent/FusewrightAgent.h"
#include "fusewright/controls/DialogUnits.h"
#include "fusewright/controls/HintPicture.h"
#include "fusewright/controls/HintPictureTip.h"
#include "fusewright/support/ProgramLog.h"

CFusewrightHardwareTypeHintDlg::CFusewrightHardwareTypeHintDlg(C_FusewrightAgent* agent,
                                                               CFusewrightCommon* /*common*/,
                                                               const std::string& hintText,
                                                               const std::string& buttonText, QWidget* parent)
    : QDialog(parent), m_pAgent(agent) {
    fusewright::Log(2, "=> CFusewrightHardwareTypeHintDlg::OnInitDialog()");
    setObjectName(QStringLiteral("id172"));
    setWindowTitle(QStringLiteral("Fusewright"));
    using fusewright::DialogUnitsToPixels;
    resize(DialogUnitsToPixels(this, 0, 0, 330, 140).size());

    m_pPicture = new QLabel(this);
    m_pPicture->setObjectName(QStringLiteral("id%1").arg(kPictureId));
    m_pPicture->setGeometry(DialogUnitsToPixels(this, 7, 7, 120, 120));
    // Hidden from the start, so that no empty label shows when there is no agent or no picture.
    m_pPicture->hide();

    m_pText = new QLabel(QString::fromStdString(hintText), this);
    m_pText->setObjectName(QStringLiteral("id%1").arg(kTextId));
    m_pText->setWordWrap(true);
    m_pText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont font = m_pText->font();
    font.setPointSize(14);
    m_pText->setFont(font);
    m_pText->setGeometry(DialogUnitsToPixels(this, 135, 7, 188, 100));

    m_pButton = new QPushButton(QString::fromStdString(buttonText.empty() ? std::string("OK") : buttonText), this);
    m_pButton->setObjectName(QStringLiteral("id%1").arg(kButtonId));
    m_pButton->setGeometry(DialogUnitsToPixels(this, 273, 113, 50, 14));
    m_pButton->setDefault(true);
    connect(m_pButton, &QPushButton::clicked, this, &QDialog::accept);

    m_pTip = new HintPictureTip(this, m_pPicture, [this] { OnClickPicture(); });

    // The picture is a square from the top of the text to the bottom of the button.
    const int side = m_pButton->geometry().bottom() - m_pText->geometry().top();
    m_pBody = m_pAgent != nullptr ? m_pAgent->GetBodyInfo() : nullptr;
    if (m_pAgent != nullptr) {
        const std::string path = fusewright::HintPicturePath(*m_pAgent, m_pBody);
        if (fusewright::ShowHintPicture(*m_pPicture, path, QSize(side, side))) {
            // Set only after the picture was really shown, which keeps ShownPicture() empty
            // otherwise.
            m_strShownPicture = path;
            // The square is as high as text and button together, which with a font taller than
            // it is wide reaches past the text's left edge: the text starts beside the picture,
            // its right edge where it was.
            const QRect text = m_pText->geometry();
            // QRect::right() is the last pixel inside the picture, hence the + 1; the rest is a
            // gap of 8 dialog units. With right() at 299 and a gap of 16 pixels the text may start
            // at 316.
            const int left =
                m_pPicture->geometry().right() + 1 + DialogUnitsToPixels(this, 0, 0, 8, 0).width();
            // The text only ever moves to the right; beside a narrow picture it keeps its place.
            if (left > text.left()) {
                m_pText->setGeometry(QRect(QPoint(left, text.top()), text.bottomRight()));
            }
        }
    }
    fusewright::Log(2, "<= CFusewrightHardwareTypeHintDlg::OnInitDialog()");
}

void CFusewrightHardwareTypeHintDlg::OnClickPicture() {
    if (m_pAgent != nullptr) {
        fusewright::OpenHintPicture(fusewright::HintPicturePath(*m_pAgent, m_pBody));
    }
}
