/*
 * A chain of single-shot timers looks for the active modal window and hands it to the next step,
 * so the steps run inside the event loop of the very call under test. The constructor starts the
 * chain, so the object has to exist before that call is made. A poll that finds a visible window
 * uses up one step, whatever the window is. The steps built at the end of the file therefore check
 * what they meet, and close a window of the wrong type so that the call can still return.
 */
#include "platform/qt/testing/ModalSteps.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <utility>

namespace fwtest {

namespace {

// How often the steps look for a modal window; how soon one is answered changes nothing it does.
constexpr int kPollMilliseconds = 5;

QString Describe(const QWidget& window) {
    if (const auto* dialog = qobject_cast<const QFileDialog*>(&window)) {
        return "dialog " + dialog->selectedFiles().value(0);
    }
    if (const auto* box = qobject_cast<const QMessageBox*>(&window)) {
        return "box " + box->text();
    }
    return QString::fromLatin1(window.metaObject()->className());
}

template <typename T>
T* As(QWidget& window) {
    T* typed = qobject_cast<T*>(&window);
    if (typed == nullptr) {
        ADD_FAILURE() << "a step for a " << T::staticMetaObject.className() << " met a "
                      << window.metaObject()->className();
    }
    return typed;
}

void Close(QWidget& window) {
    // A message box without an escape button ignores close(), while reject() ends its exec() in
    // any case.
    if (auto* dialog = qobject_cast<QDialog*>(&window)) {
        dialog->reject();
    } else {
        window.close();
    }
}

}  // namespace

ModalSteps::ModalSteps(std::vector<Step> steps) : steps_(std::move(steps)) {
    Schedule();
}

// A fresh timer for each poll: one that fires while an earlier step still runs (in the event loop
// of a window that step opened) is not held back as a repeating timer would be.
void ModalSteps::Schedule() {
    QTimer::singleShot(kPollMilliseconds, &context_, [this] { Poll(); });
}

void ModalSteps::Poll() {
    // This comes before the step, which may open a modal window of its own and return only after a
    // later poll has answered that one.
    Schedule();
    QWidget* window = QApplication::activeModalWidget();
    if (window == nullptr || !window->isVisible()) {
        return;
    }
    met_ << Describe(*window);
    if (next_ < steps_.size()) {
        // The index moves on before the step's body runs, so a poll nested in it takes the
        // following step, not the same one again.
        steps_[next_++](*window);
        return;
    }
    ADD_FAILURE() << "no step left for " << met_.back().toStdString();
    Close(*window);
}

void TypeFileName(QFileDialog& dialog, const QString& name) {
    auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr) << "no file-name line in the dialog";
    edit->setText(name);
}

void PressEnter(QWidget& widget) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QCoreApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r");
    QCoreApplication::sendEvent(&widget, &release);
}

ModalSteps::Step TypeAndEnter(const QString& name) {
    return [name](QWidget& window) {
        if (auto* dialog = As<QFileDialog>(window)) {
            TypeFileName(*dialog, name);
            // The assertion in TypeFileName returns from that function only, so the line is looked
            // up again before it is used.
            if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit")) {
                PressEnter(*edit);
            }
        } else {
            Close(window);
        }
    };
}

ModalSteps::Step CloseAsNative(const QString& name) {
    return [name](QWidget& window) {
        if (auto* dialog = As<QFileDialog>(window)) {
            TypeFileName(*dialog, name);
            // QFileDialog makes done() protected, hence the cast; calling it skips accept(), where
            // Qt checks the name.
            static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
        } else {
            Close(window);
        }
    };
}

ModalSteps::Step Press(QMessageBox::StandardButton button) {
    return [button](QWidget& window) {
        auto* box = As<QMessageBox>(window);
        QAbstractButton* pressed = box == nullptr ? nullptr : box->button(button);
        if (pressed == nullptr) {
            ADD_FAILURE() << "no such button in the box";
            Close(window);
            return;
        }
        pressed->click();
    };
}

ModalSteps::Step Cancel() {
    return [](QWidget& window) { Close(window); };
}

}  // namespace fwtest
