/*
 * Shows modal Qt boxes that behave like VB's MsgBox. The style number is split into button set,
 * icon and default button, the box runs its own event loop, and the button pressed becomes a VB
 * result number. A second path takes the caller's own labelled buttons and returns the Qt button
 * instead. Both paths use the same parent window and the same optional answerer, a callback queued
 * before the loop starts so that it runs while the box is up.
 */
#include "studio/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "studio/text.h"

namespace studio {

namespace {

// The buttons of each MsgBox button set, in the order VB lays them out.
QList<QMessageBox::StandardButton> ButtonsOf(int style) {
    // The low three bits are one number, not separate flags: vbYesNo + vbQuestion is 4 + 32 = 36,
    // and 36 & 7 = 4 gives Yes and No. A value without a case gets OK alone.
    switch (style & 7) {
        case platform::vbOKCancel:
            return {QMessageBox::Ok, QMessageBox::Cancel};
        case platform::vbAbortRetryIgnore:
            return {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore};
        case platform::vbYesNoCancel:
            return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
        case platform::vbYesNo:
            return {QMessageBox::Yes, QMessageBox::No};
        case platform::vbRetryCancel:
            return {QMessageBox::Retry, QMessageBox::Cancel};
        default:
            return {QMessageBox::Ok};
    }
}

// Compares the whole icon field, because vbExclamation (48) has the bits of both vbCritical (16)
// and vbQuestion (32) and would match a test of single bits.
QMessageBox::Icon IconOf(int style) {
    switch (style & 0x70) {
        case platform::vbCritical:
            return QMessageBox::Critical;
        case platform::vbQuestion:
            return QMessageBox::Question;
        case platform::vbExclamation:
            return QMessageBox::Warning;
        case platform::vbInformation:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

// The button that Escape and the window's close button stand for, or none: VB lets a box be
// dismissed only when it has a Cancel button or is OK-only. Qt would take No for Escape.
QMessageBox::StandardButton EscapeOf(int style) {
    // Yes/No and Abort/Retry/Ignore fall through to NoButton, which Show takes as the sign that
    // the box can't be dismissed.
    const auto buttons = ButtonsOf(style);
    if (buttons.contains(QMessageBox::Cancel)) return QMessageBox::Cancel;
    if (buttons.size() == 1) return QMessageBox::Ok;
    return QMessageBox::NoButton;
}

// Leaving the escape button unset is not enough, since Qt then picks one by role, such as Abort in
// Abort/Retry/Ignore. So both ways of dismissing the box are stopped here.
class VbMessageBox : public QMessageBox {
  public:
    VbMessageBox(QWidget* parent, bool dismissable)
        : QMessageBox(parent), dismissable_(dismissable) {}

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (!dismissable_ && event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        // An ignored close event leaves the dialog open, so exec() in Show keeps running until a
        // button is pressed.
        if (!dismissable_) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }

  private:
    bool dismissable_;
};

}  // namespace

// Expects a box without buttons, as the set is added to whatever is there. Text and title are both
// decoded in codePage.
void QtMessageBox::Configure(QMessageBox& box, std::string_view text, int style,
                             std::string_view title, formfile::CodePage codePage) {
    box.setText(FromBytes(text, codePage));
    box.setWindowTitle(title.empty() ? QApplication::applicationName()
                                     : FromBytes(title, codePage));
    box.setIcon(IconOf(style));
    const auto buttons = ButtonsOf(style);
    for (auto button : buttons) box.addButton(button);
    std::size_t defaultIndex = 0;
    // vbYesNo + vbDefaultButton3 asks for index 2 in a set of two, so the check below turns it
    // into 0 and Yes is the default.
    if (style & platform::vbDefaultButton3)
        defaultIndex = 2;
    else if (style & platform::vbDefaultButton2)
        defaultIndex = 1;
    // VB falls back to the first button when the default names one the set lacks.
    if (defaultIndex >= static_cast<std::size_t>(buttons.size())) defaultIndex = 0;
    // Qt looks the default and escape buttons up among those already added, so both calls must
    // come after the loop that adds them.
    box.setDefaultButton(buttons[static_cast<qsizetype>(defaultIndex)]);
    if (auto escape = EscapeOf(style); escape != QMessageBox::NoButton) box.setEscapeButton(escape);
}

// 0 is not a MsgBox result; Show reads it as no button pressed.
int QtMessageBox::ResultOf(int standardButton) {
    switch (standardButton) {
        case QMessageBox::Ok:
            return platform::vbOK;
        case QMessageBox::Cancel:
            return platform::vbCancel;
        case QMessageBox::Abort:
            return platform::vbAbort;
        case QMessageBox::Retry:
            return platform::vbRetry;
        case QMessageBox::Ignore:
            return platform::vbIgnore;
        case QMessageBox::Yes:
            return platform::vbYes;
        case QMessageBox::No:
            return platform::vbNo;
        default:
            return 0;
    }
}

int QtMessageBox::Show(std::string_view text, int style, std::string_view title) {
    QWidget* parent = parent_ ? parent_.data() : QApplication::activeWindow();
    const auto escape = EscapeOf(style);
    VbMessageBox box(parent, escape != QMessageBox::NoButton);
    Configure(box, text, style, title, codePage_);
    if (answerer_) {
        // The timer can't fire before exec() starts the loop, so the answerer meets a running box.
        // With the box as context, the call is dropped if the box goes first.
        QTimer::singleShot(0, &box, [this, &box] { answerer_(box); });
    }
    box.exec();
    // Without a clicked button this gives 0 and the escape button's result is used: vbOK for an
    // OK-only box, vbCancel where there is a Cancel. A set with no escape button returns 0.
    int result = ResultOf(box.standardButton(box.clickedButton()));
    return result != 0 ? result : ResultOf(escape);
}

// The order of buttons carries meaning: the first is the default and the last is what Escape or
// closing the box answers, so callers put the harmless choice last.
QMessageBox::StandardButton QtMessageBox::Ask(
    const QString& text, QMessageBox::Icon icon,
    const std::vector<std::pair<QMessageBox::StandardButton, QString>>& buttons) {
    QMessageBox box(parent_ ? parent_.data() : QApplication::activeWindow());
    box.setText(text);
    box.setWindowTitle(QApplication::applicationName());
    box.setIcon(icon);
    // The label replaces Qt's text, but the button keeps its standard identity, by which the
    // answer is returned.
    for (const auto& [button, label] : buttons) box.addButton(button)->setText(label);
    if (!buttons.empty()) {
        box.setDefaultButton(buttons.front().first);
        box.setEscapeButton(buttons.back().first);
    }
    if (answerer_) QTimer::singleShot(0, &box, [this, &box] { answerer_(box); });
    box.exec();
    if (box.clickedButton()) return box.standardButton(box.clickedButton());
    return buttons.empty() ? QMessageBox::NoButton : buttons.back().first;
}

}  // namespace studio
