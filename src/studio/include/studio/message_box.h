#pragma once
// VB's MsgBox as a real modal QMessageBox: the buttons, default button, icon and title the
// caller passes, and the answer as a MsgBoxResult.
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "formfile/text.h"
#include "platform/services.h"

namespace studio {

class QtMessageBox : public platform::MessageBoxService {
  public:
    /// Called on the open dialog, inside its modal loop, instead of a person. It must press
    /// one of the box's buttons (QAbstractButton::click) or close it.
    using Answerer = std::function<void(QMessageBox& box)>;

    /// Builds the box the way Show shows it, without showing it.
    static void Configure(QMessageBox& box, std::string_view text, int style,
                          std::string_view title,
                          formfile::CodePage codePage = formfile::CodePage::Windows1252);
    /// The MsgBoxResult of a clicked standard button (QMessageBox::StandardButton); 0 for
    /// none.
    static int ResultOf(int standardButton);

    /// Shows the box modally over the parent (or the active window) and waits for the
    /// answer. A box that is closed without a button answers as VB does: the Cancel button
    /// when the box has one, OK on an OK-only box.
    int Show(std::string_view text, int style, std::string_view title) override;

    /// A question of the studio's own, with buttons of its own texts: each stands on a
    /// standard button, the first is the default and the last answers Escape. Returns the
    /// standard button clicked.
    QMessageBox::StandardButton Ask(
        const QString& text, QMessageBox::Icon icon,
        const std::vector<std::pair<QMessageBox::StandardButton, QString>>& buttons);

    void SetParent(QWidget* parent) { parent_ = parent; }
    /// The code page box texts are decoded in: the project's, which is the add-in's ANSI code
    /// page while it is open.
    void SetCodePage(formfile::CodePage codePage) { codePage_ = codePage; }
    formfile::CodePage CodePage() const noexcept { return codePage_; }
    /// Tests answer boxes through this; an empty function gives the boxes back to the user.
    void SetAnswerer(Answerer answerer) { answerer_ = std::move(answerer); }

  private:
    QPointer<QWidget> parent_;
    Answerer answerer_;
    formfile::CodePage codePage_ = formfile::CodePage::Windows1252;
};

}  // namespace studio
