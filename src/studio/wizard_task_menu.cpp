/*
 * Builds the menus that steer the wizard add-in from the studio. One submenu chooses which wizard
 * control of the selected form leads, a change that goes through the session and ends with
 * Changed(); the others repeat the add-in's navigator buttons. These entries take their text and
 * enabled state from a document view's buttons when the menu is filled, and click the real widget
 * when triggered. AddViewMenus has to run before the two Sync methods, which refill the submenus
 * it creates.
 */
#include "studio/wizard_task_menu.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/model/designer.h"
#include "host/session/session.h"
#include "studio/design_surface.h"
#include "studio/document_view.h"
#include "studio/text.h"
#include "studio/tool_docks.h"
#include "studio/window_common.h"

namespace studio {

namespace {

// Keys for the navigator commands, by button index; the menu texts are the buttons' own
// tooltips.
QKeySequence ShortcutOf(std::int32_t index) {
    switch (index) {
        case 0:
            return QKeySequence(Qt::CTRL | Qt::Key_Home);
        case 1:
            return QKeySequence(Qt::CTRL | Qt::Key_PageUp);
        case 2:
            return QKeySequence(Qt::CTRL | Qt::Key_PageDown);
        case 3:
            return QKeySequence(Qt::CTRL | Qt::Key_End);
        case 4:
            return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_PageDown);
        case 5:
            return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_PageUp);
        case 6:
            return QKeySequence(Qt::CTRL | Qt::Key_Delete);
        case 7:
            return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Insert);
        case 8:
            return QKeySequence(Qt::CTRL | Qt::Key_Insert);
        // An index outside 0 to 8 gets an empty sequence, so its entry has no key.
        default:
            return {};
    }
}

}  // namespace

WizardTaskMenu::WizardTaskMenu(QMainWindow& window, host::Session& session, const ToolDocks& docks,
                               const DesignSurface& surface)
    : QObject(&window), window_(window), session_(session), docks_(docks), surface_(surface) {
    navigatorNote_ = new QLabel(&window_);
    navigatorNote_->setObjectName(QStringLiteral("navigatorNote"));
    // A permanent widget keeps its place in the status bar, so the messages of ShowStatus do not
    // cover the note.
    window_.statusBar()->addPermanentWidget(navigatorNote_);
}

void WizardTaskMenu::AddViewMenus(QMenu& menu) {
    wizardPages_ = menu.addMenu(QStringLiteral("&Wizard Pages"));
    wizardPages_->setObjectName(QStringLiteral("wizardPagesMenu"));
    navigatorWizards_ = menu.addMenu(QStringLiteral("Navigator's Wi&zard"));
    navigatorWizards_->setObjectName(QStringLiteral("navigatorWizardMenu"));
}

// Does nothing for a null wizard, without a selected form, or when the wizard already leads.
// Changed() therefore goes out only after LeadWith succeeded; a VbError ends in the status bar
// instead.
void WizardTaskMenu::ChooseWizard(const host::ControlNode* wizard) {
    const host::Session::Entry* entry = session_.Selected();
    if (!wizard || !entry || !entry->form) return;
    const auto& designer = session_.Forms()[*entry->form].document->GetDesigner();
    if (designer->LeadWizard() == wizard) return;
    try {
        session_.LeadWith(*entry->form, wizard);
    } catch (const platform::VbError& error) {
        ShowStatus(DescribeError(error));
        return;
    }
    ShowStatus(QStringLiteral("The navigator works on %1").arg(surface_.NameOf(*wizard)));
    emit Changed();
}

void WizardTaskMenu::ClickedInto(const host::ControlNode* control) {
    // Climbs through the parents, so a click on a control inside a wizard chooses that wizard. The
    // innermost one wins; with no wizard on the way up the lead stays as it is.
    for (const host::ControlNode* at = control; at; at = at->Parent())
        if (at->IsWizard()) {
            ChooseWizard(at);
            return;
        }
}

void WizardTaskMenu::SyncNavigatorWizard() {
    navigatorWizards_->clear();
    const host::Session::Entry* entry = session_.IsOpen() ? session_.Selected() : nullptr;
    std::vector<const host::ControlNode*> wizards;
    const host::ControlNode* lead = nullptr;
    if (entry && entry->form) {
        const auto& designer = *session_.Forms()[*entry->form].document->GetDesigner();
        wizards = host::WizardControlsOf(designer);
        lead = designer.LeadWizard();
    }
    auto* group = new QActionGroup(navigatorWizards_);
    for (const host::ControlNode* wizard : wizards) {
        QAction* action = navigatorWizards_->addAction(surface_.NameOf(*wizard));
        action->setObjectName(QStringLiteral("navigatorWizard%1").arg(surface_.NameOf(*wizard)));
        action->setCheckable(true);
        action->setChecked(wizard == lead);
        group->addAction(action);
        // The action keeps the bare node pointer, so the menu has to be rebuilt before a listed
        // control goes away.
        connect(action, &QAction::triggered, this, [this, wizard] { ChooseWizard(wizard); });
    }
    // A single wizard leaves nothing to choose, so the submenu opens from two upwards.
    navigatorWizards_->setEnabled(wizards.size() > 1);
    // A lead is found only where entry was set, so entry can be read in this branch; without a
    // lead the note is emptied.
    navigatorNote_->setText(lead ? QStringLiteral("Navigator: %1 on %2, %3")
                                       .arg(surface_.NameOf(*lead),
                                            FromBytes(entry->name, session_.CodePage()),
                                            surface_.PageContext(*lead))
                                 : QString());
}

// Searches the views from last to first and fills the menu from the first one that has cmdNav
// command buttons. If none has, the menu stays empty, and the callers test for that.
void WizardTaskMenu::FillNavigatorMenu(QMenu& menu, bool shortcuts) {
    menu.clear();
    // The newest document: the one the add-in works with after connecting again.
    const std::vector<DocumentView*> views = docks_.Views();
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        DocumentView* view = *it;
        std::vector<platform::ControlView> buttons;
        for (auto& control : view->Document()->Controls())
            if (control.name == "cmdNav" && control.kind == platform::ControlKind::CommandButton)
                buttons.push_back(control);
        if (buttons.empty()) continue;
        // The separators below rely on index order: indexes 0 to 8 give the groups 0-3, 4-5, 6 and
        // 7-8.
        std::sort(buttons.begin(), buttons.end(),
                  [](const auto& a, const auto& b) { return a.index < b.index; });
        for (const auto& button : buttons) {
            if (button.index == 4 || button.index == 6 || button.index == 7) menu.addSeparator();
            QAction* action = menu.addAction(FromBytes(button.toolTip));
            action->setObjectName(QStringLiteral("wizardPage%1").arg(button.index));
            if (shortcuts) action->setShortcut(ShortcutOf(button.index));
            action->setEnabled(button.enabled);
            // A click on the navigator's own button: the add-in's state and boxes hold.
            QPointer<QAbstractButton> widget =
                qobject_cast<QAbstractButton*>(view->ControlWidget(button.name, button.index));
            // The QPointer turns null when the widget is destroyed, so an entry left from an
            // earlier fill then does nothing.
            connect(action, &QAction::triggered, this, [widget] {
                if (widget) widget->click();
            });
        }
        return;
    }
}

void WizardTaskMenu::SyncPagesMenu() {
    FillNavigatorMenu(*wizardPages_, true);
    wizardPages_->setEnabled(!wizardPages_->isEmpty());
}

void WizardTaskMenu::ShowWizardMenu(const host::ControlNode*, QPoint globalPos) {
    // popup() returns at once, so the menu must outlive this call; it is made once, owned by the
    // window, and refilled each time.
    if (!wizardMenu_) {
        wizardMenu_ = new QMenu(&window_);
        wizardMenu_->setObjectName(QStringLiteral("wizardMenu"));
    }
    // Filled without keys because the Wizard Pages menu already carries them, and the same key on
    // two actions can become ambiguous in Qt.
    FillNavigatorMenu(*wizardMenu_, false);
    // While no add-in window is shown, the entries that open one come first.
    if (!docks_.AnyToolWindowShown()) {
        const auto& openers = docks_.ToolWindowActions();
        // Null when the navigator gave no entries; insertAction() then appends, so the openers
        // still appear, and no separator is needed.
        QAction* first = wizardMenu_->actions().value(0);
        for (QAction* action : openers) wizardMenu_->insertAction(first, action);
        if (first && !openers.empty()) wizardMenu_->insertSeparator(first);
    }
    if (wizardMenu_->isEmpty())
        wizardMenu_->addAction(QStringLiteral("No add-in is loaded"))->setEnabled(false);
    wizardMenu_->popup(globalPos);
}

void WizardTaskMenu::ShowStatus(const QString& text) {
    window_.statusBar()->showMessage(text);
}

}  // namespace studio
