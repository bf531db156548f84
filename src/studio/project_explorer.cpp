/*
 * Shows the open project as a tree: a root with the project name and file, folders by component
 * type, and a leaf for each session entry. Show rebuilds the tree and stores the entry's index on
 * its leaf; the two signal handlers and ItemOf read that index back, so it is good only until the
 * session's entry list changes. The filling_ flag keeps Show and SetCurrentEntry from reporting
 * their own changes of the current item as a user's choice.
 */
#include "studio/project_explorer.h"

#include <QHeaderView>
#include <QTreeWidgetItemIterator>
#include <map>

#include "studio/text.h"

namespace studio {

namespace {

constexpr int kEntryRole = Qt::UserRole + 1;

QString FolderOf(platform::ComponentType type) {
    switch (type) {
        case platform::ComponentType::VBForm:
        case platform::ComponentType::VBMDIForm:
            return QStringLiteral("Forms");
        case platform::ComponentType::StdModule:
            return QStringLiteral("Modules");
        case platform::ComponentType::ClassModule:
            return QStringLiteral("Class Modules");
        case platform::ComponentType::UserControl:
            return QStringLiteral("User Controls");
        case platform::ComponentType::DocObject:
            return QStringLiteral("User Documents");
        case platform::ComponentType::PropPage:
            return QStringLiteral("Property Pages");
        default:
            return QStringLiteral("Designers");
    }
}

}  // namespace

ProjectExplorer::ProjectExplorer(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("projectExplorer"));
    setHeaderHidden(true);
    setColumnCount(1);
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (filling_ || !item) return;
        bool ok = false;
        // The root and the folders carry no index, so toInt yields 0 with ok false. Testing ok
        // keeps them apart from the leaf of entry 0.
        int entry = item->data(0, kEntryRole).toInt(&ok);
        if (ok) emit EntrySelected(entry);
    });
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        bool ok = false;
        int entry = item->data(0, kEntryRole).toInt(&ok);
        if (ok) emit EntryActivated(entry);
    });
}

void ProjectExplorer::Show(const host::Session& session) {
    filling_ = true;
    clear();
    if (session.IsOpen()) {
        auto* root = new QTreeWidgetItem(this);
        QString file = QString::fromStdString(session.Path().filename().string());
        // Both values go into one arg call, so a %1 or %2 inside the project name is left as it
        // is.
        root->setText(0, QStringLiteral("%1 (%2)").arg(
                             FromBytes(session.ProjectName(), session.CodePage()), file));
        std::map<QString, QTreeWidgetItem*> folders;
        const auto& entries = session.Entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const QString folderName = FolderOf(entries[i].type);
            // The reference lets a new folder be stored in the map. A folder is made with its
            // first entry, so no empty ones show.
            auto*& folder = folders[folderName];
            if (!folder) {
                folder = new QTreeWidgetItem(root);
                folder->setText(0, folderName);
            }
            auto* item = new QTreeWidgetItem(folder);
            QString text = FromBytes(entries[i].name, session.CodePage());
            if (entries[i].form)
                text += QStringLiteral(" (%1)").arg(QString::fromStdString(
                    session.Forms()[*entries[i].form].file.filename().string()));
            item->setText(0, text);
            item->setData(0, kEntryRole, static_cast<int>(i));
        }
        expandAll();
    }
    filling_ = false;
}

QTreeWidgetItem* ProjectExplorer::ItemOf(int entry) const {
    for (QTreeWidgetItemIterator it(const_cast<ProjectExplorer*>(this)); *it; ++it) {
        bool ok = false;
        if ((*it)->data(0, kEntryRole).toInt(&ok) == entry && ok) return *it;
    }
    return nullptr;
}

// An index that has no leaf, such as -1, clears the current item.
void ProjectExplorer::SetCurrentEntry(int entry) {
    filling_ = true;
    if (auto* item = ItemOf(entry))
        setCurrentItem(item);
    else
        setCurrentItem(nullptr);
    filling_ = false;
}

}  // namespace studio
