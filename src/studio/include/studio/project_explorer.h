#pragma once
// The project explorer: the open project and its components. Choosing a component selects it
// in the environment; a double click (or Enter) opens its designer, which activates it.
#include <QTreeWidget>

#include "host/session/session.h"

namespace studio {

class ProjectExplorer : public QTreeWidget {
    Q_OBJECT
  public:
    explicit ProjectExplorer(QWidget* parent = nullptr);

    /// Lists the session's components (an empty tree when nothing is open).
    void Show(const host::Session& session);
    /// Marks the entry as current without signalling; -1 clears the mark.
    void SetCurrentEntry(int entry);
    /// The tree item of an entry, or nullptr.
    QTreeWidgetItem* ItemOf(int entry) const;

  signals:
    void EntrySelected(int entry);
    void EntryActivated(int entry);

  private:
    bool filling_ = false;
};

}  // namespace studio
