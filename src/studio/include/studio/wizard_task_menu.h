#pragma once
// The commands on a wizard, as Qt Designer's task menus put a widget's own commands on it: a
// right click on a wizard of the design surface offers the navigator's nine commands, and
// View > Wizard Pages holds them with shortcuts. Each entry is a click on the navigator's own
// button (the document of the newest tool window that has them), so the add-in's state,
// rules and message boxes hold; the texts are the buttons' tooltips, and an entry is
// available as its button is. While no add-in window is shown, the right click offers the
// entries that open one first.
//
// The part also chooses the wizard the navigator works on (View > Navigator's Wizard, or a
// click into a wizard): the host leads with it and selects the form again, so that the
// add-in's tracking hands it over. The status bar's note says which wizard that is.
#include <QObject>
#include <QPoint>

#include "host/session/session.h"

class QLabel;
class QMainWindow;
class QMenu;

namespace host {
class ControlNode;
}

namespace studio {

class DesignSurface;
class ToolDocks;

class WizardTaskMenu : public QObject {
    Q_OBJECT
  public:
    /// Puts the navigator's note in window's status bar; the references outlive the part.
    WizardTaskMenu(QMainWindow& window, host::Session& session, const ToolDocks& docks,
                   const DesignSurface& surface);

    /// Wizard Pages and Navigator's Wizard, at the end of menu.
    void AddViewMenus(QMenu& menu);

    /// Makes a wizard of the form shown the one the navigator works on.
    void ChooseWizard(const host::ControlNode* wizard);
    /// A click on control of the surface: the wizard it lies in, if any, becomes the
    /// navigator's.
    void ClickedInto(const host::ControlNode* control);
    /// The right click on a wizard at globalPos (screen coordinates).
    void ShowWizardMenu(const host::ControlNode* wizard, QPoint globalPos);

    /// Takes the navigator's buttons into View > Wizard Pages again.
    void SyncPagesMenu();
    /// Lists the wizards of the form shown under View > Navigator's Wizard again, and says
    /// in the note which one the navigator works on.
    void SyncNavigatorWizard();

    QMenu* WizardPagesMenu() const noexcept { return wizardPages_; }
    /// View > Navigator's Wizard: the wizards of the form shown, the navigator's checked.
    QMenu* NavigatorWizardMenu() const noexcept { return navigatorWizards_; }
    /// The status bar's note of the wizard the navigator works on.
    QLabel* NavigatorNote() const noexcept { return navigatorNote_; }
    /// The menu of a right click on a wizard, once it was asked for.
    QMenu* WizardMenu() const noexcept { return wizardMenu_; }

  signals:
    /// The navigator works on another wizard; the window shows it all again.
    void Changed();

  private:
    void FillNavigatorMenu(QMenu& menu, bool shortcuts);
    void ShowStatus(const QString& text);

    QMainWindow& window_;
    host::Session& session_;
    const ToolDocks& docks_;
    const DesignSurface& surface_;
    QMenu* wizardPages_ = nullptr;
    QMenu* navigatorWizards_ = nullptr;
    QMenu* wizardMenu_ = nullptr;
    QLabel* navigatorNote_ = nullptr;
};

}  // namespace studio
