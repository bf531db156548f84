#pragma once
// The Add-In Manager: the add-ins registered for the environment, each with its load state
// ("Loaded"/"Unloaded") and whether it loads on start-up. OK applies the changes: loading
// connects an add-in in mode 0 (after start-up), unloading disconnects it, and "Load on
// Startup" is stored in the add-in's registry entry (bit 1 of LoadBehavior).
#include <QDialog>
#include <vector>

#include "host/ide/ide.h"

class QCheckBox;
class QLabel;
class QTableWidget;

namespace studio {

class AddInManager : public QDialog {
    Q_OBJECT
  public:
    AddInManager(host::Ide& ide, QWidget* parent = nullptr);

    QTableWidget* List() const noexcept { return list_; }
    /// "Loaded/Unloaded" and "Load on Startup" of the current row.
    QCheckBox* LoadedBox() const noexcept { return loaded_; }
    QCheckBox* StartupBox() const noexcept { return startup_; }

    /// Carries out the changes made in the dialog; returns the error texts of those that
    /// failed (the others are done all the same).
    std::vector<QString> Apply();

  private:
    struct Row {
        platform::Ref<host::IdeAddIn> entry;
        bool loaded = false;
        bool startup = false;
    };
    void Fill();
    void ShowRow(int row);
    void UpdateBehaviour(int row);

    host::Ide& ide_;
    std::vector<Row> rows_;
    QTableWidget* list_;
    QCheckBox* loaded_;
    QCheckBox* startup_;
    QLabel* description_;
};

}  // namespace studio
