/*
 * Shows the registered add-ins in a dialog and carries out the load and start-up changes made to
 * them. Fill copies each entry's state into rows_, whose indexes match the table's rows. The check
 * boxes edit the current row's copy, while ShowRow and UpdateBehaviour bring the boxes and the
 * table in line with it. The add-ins themselves stay as they are until Apply compares each copy
 * with its live entry and acts on the differences.
 */
#include "studio/addin_manager.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/services.h"
#include "studio/text.h"

namespace studio {

namespace {

// An add-in loaded now and at start-up reads "Startup / Loaded"; one that is neither reads
// "Unloaded".
QString BehaviourText(bool loaded, bool startup) {
    QStringList parts;
    if (startup) parts << QStringLiteral("Startup");
    parts << (loaded ? QStringLiteral("Loaded") : QStringLiteral("Unloaded"));
    return parts.join(QStringLiteral(" / "));
}

// Stores the start-up bit in the add-in's entry. An entry that only the module beside the
// executable provides gets a registry entry of its own, with the names it shows.
void StoreStartup(host::IdeAddIn& entry, bool startup) {
    auto& registry = platform::Registry();
    const std::string key = std::string(host::kAddInsKey) + "\\" + entry.ProgId();
    // Replaces the lowest bit alone and writes the others back as they were: 3 with startup off
    // becomes 2, and 2 with startup on becomes 3.
    const std::uint32_t behaviour = (entry.LoadBehavior() & ~1u) | (startup ? 1u : 0u);
    // A key that exists keeps the names it has, and only its LoadBehavior changes.
    if (!registry.KeyExists(key)) {
        registry.SetValue(key, "FriendlyName",
                          {platform::RegistryValue::Kind::String, entry.FriendlyName(), 0});
        registry.SetValue(key, "Description",
                          {platform::RegistryValue::Kind::String, entry.Description(), 0});
    }
    registry.SetValue(key, "LoadBehavior", {platform::RegistryValue::Kind::DWord, {}, behaviour});
    registry.Commit();
}

}  // namespace

AddInManager::AddInManager(host::Ide& ide, QWidget* parent) : QDialog(parent), ide_(ide) {
    setObjectName(QStringLiteral("addInManager"));
    setWindowTitle(QStringLiteral("Add-In Manager"));
    list_ = new QTableWidget(this);
    list_->setObjectName(QStringLiteral("addInList"));
    list_->setColumnCount(2);
    list_->setHorizontalHeaderLabels(
        {QStringLiteral("Available Add-Ins"), QStringLiteral("Load Behavior")});
    list_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    list_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    list_->verticalHeader()->hide();
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);

    description_ = new QLabel(this);
    description_->setWordWrap(true);
    description_->setMinimumHeight(40);
    auto* descriptionBox = new QGroupBox(QStringLiteral("Description"), this);
    (new QVBoxLayout(descriptionBox))->addWidget(description_);

    loaded_ = new QCheckBox(QStringLiteral("&Loaded/Unloaded"), this);
    loaded_->setObjectName(QStringLiteral("loaded"));
    startup_ = new QCheckBox(QStringLiteral("Load on &Startup"), this);
    startup_->setObjectName(QStringLiteral("loadOnStartup"));
    auto* behaviourBox = new QGroupBox(QStringLiteral("Load Behavior"), this);
    auto* behaviourLayout = new QVBoxLayout(behaviourBox);
    behaviourLayout->addWidget(loaded_);
    behaviourLayout->addWidget(startup_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The buttons only close the dialog with their result; the edits stay in rows_ until Apply is
    // called.
    connect(buttons, &QDialogButtonBox::accepted, this, &AddInManager::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &AddInManager::reject);

    auto* lower = new QHBoxLayout;
    lower->addWidget(descriptionBox, 1);
    lower->addWidget(behaviourBox);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(lower);
    layout->addWidget(buttons);
    resize(520, 360);

    connect(list_, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { ShowRow(row); });
    // currentRow is -1 while the list has no current row, so the index is checked before rows_ is
    // touched. The edit goes into the row's copy, from which the table cell is then rewritten.
    connect(loaded_, &QCheckBox::toggled, this, [this](bool on) {
        int row = list_->currentRow();
        if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return;
        rows_[static_cast<std::size_t>(row)].loaded = on;
        UpdateBehaviour(row);
    });
    connect(startup_, &QCheckBox::toggled, this, [this](bool on) {
        int row = list_->currentRow();
        if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return;
        rows_[static_cast<std::size_t>(row)].startup = on;
        UpdateBehaviour(row);
    });
    // Comes last because it selects a row and calls ShowRow, which need every widget built and the
    // list's signal connected.
    Fill();
}

void AddInManager::Fill() {
    rows_.clear();
    auto addIns = ide_.Vbe()->Addins();
    // Refreshes the collection before Count is read. Its items are numbered from 1.
    addIns->Update();
    const std::int32_t count = addIns->Count();
    for (std::int32_t i = 1; i <= count; ++i) {
        auto entry = std::dynamic_pointer_cast<host::IdeAddIn>(addIns->Item(i));
        // Items of another type are left out, so rows_ can be shorter than count; the table is
        // sized from rows_ for that reason.
        if (!entry) continue;
        rows_.push_back({entry, entry->Connect(), (entry->LoadBehavior() & 1u) != 0});
    }
    list_->setRowCount(static_cast<int>(rows_.size()));
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
        auto* name = new QTableWidgetItem(
            FromBytes(rows_[static_cast<std::size_t>(row)].entry->FriendlyName()));
        list_->setItem(row, 0, name);
        // The cell must exist before UpdateBehaviour runs, since that dereferences item(row, 1).
        list_->setItem(row, 1, new QTableWidgetItem());
        UpdateBehaviour(row);
    }
    if (!rows_.empty()) list_->setCurrentCell(0, 0);
    // With no add-ins the current row stays -1, and this call then disables the boxes and clears
    // the description.
    ShowRow(list_->currentRow());
}

void AddInManager::ShowRow(int row) {
    const bool valid = row >= 0 && static_cast<std::size_t>(row) < rows_.size();
    loaded_->setEnabled(valid);
    startup_->setEnabled(valid);
    if (!valid) {
        description_->clear();
        return;
    }
    const Row& r = rows_[static_cast<std::size_t>(row)];
    description_->setText(FromBytes(r.entry->Description()));
    // Showing a row must not look like an edit: with signals blocked, the toggled handlers do not
    // run.
    QSignalBlocker blockLoaded(loaded_), blockStartup(startup_);
    loaded_->setChecked(r.loaded);
    startup_->setChecked(r.startup);
}

void AddInManager::UpdateBehaviour(int row) {
    const Row& r = rows_[static_cast<std::size_t>(row)];
    list_->item(row, 1)->setText(BehaviourText(r.loaded, r.startup));
}

// A row whose copy matches its entry is passed over. A failure ends the work on its own row only:
// if storing the start-up bit throws, that row is not connected or disconnected, and the loop goes
// on with the next.
std::vector<QString> AddInManager::Apply() {
    std::vector<QString> errors;
    for (auto& row : rows_) {
        const std::string progId = row.entry->ProgId();
        try {
            if (row.startup != ((row.entry->LoadBehavior() & 1u) != 0))
                StoreStartup(*row.entry, row.startup);
            // Connect is asked again here rather than remembered from Fill, so an add-in that was
            // connected or disconnected while the dialog was open is not handled twice.
            if (row.loaded && !row.entry->Connect())
                ide_.ConnectAddIn(progId, platform::kConnectAfterStartup);
            else if (!row.loaded && row.entry->Connect())
                ide_.DisconnectAddIn(progId);
        } catch (const platform::VbError& error) {
            errors.push_back(FromBytes(row.entry->FriendlyName()) + QStringLiteral(": ") +
                             FromBytes(error.Description()));
        } catch (const std::exception& error) {
            errors.push_back(FromBytes(row.entry->FriendlyName()) + QStringLiteral(": ") +
                             QString::fromLocal8Bit(error.what()));
        }
    }
    return errors;
}

}  // namespace studio
