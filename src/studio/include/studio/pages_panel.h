#pragma once
// The Pages panel: the pages of the navigator's wizard (the first wizard of the selected
// form, as the add-in's tracking hands it to the navigator) in index order, each with its
// index, the number of controls it holds and its first caption, the shown page marked.
//
// A click on a page shows it: the wizard's ActivePage is written through the designer, as a
// VB user writes it, and that is one undoable step. Dragging a page to another place is
// carried out as the navigator's own "Move Page Towards End" or "Towards Beginning" presses,
// one per place, each a click on the navigator's button, so that their rules, message boxes
// and errors hold; the moves stop at the first press that does not move the page, and the
// whole drag (with the write that shows the page first, when it was not shown) undoes as one
// step. The window calls Sync after everything that may change the pages (every press, edit
// and undo), so the navigator's renumbering shows at once.
#include <QWidget>
#include <cstdint>
#include <vector>

class QDockWidget;
class QLabel;
class QTreeWidget;

namespace host {
class ControlNode;
}

namespace studio {

class StudioWindow;

class PagesPanel : public QWidget {
    Q_OBJECT
  public:
    explicit PagesPanel(StudioWindow& window, QWidget* parent = nullptr);

    /// One page as the panel lists it.
    struct Row {
        std::int32_t index = 0;
        int controls = 0;  ///< the controls on the page, at every depth
        QString caption;   ///< the first non-empty Caption on the page, in file order
        bool shown = false;
        const host::ControlNode* page = nullptr;
    };
    /// The rows as listed now.
    const std::vector<Row>& Rows() const noexcept { return rows_; }
    /// The wizard the rows are of, or nullptr.
    const host::ControlNode* Wizard() const noexcept { return wizard_; }
    QTreeWidget* List() const noexcept { return list_; }

    /// Reads the navigator's wizard and its pages again.
    void Sync();
    /// Shows the page of that row, as a click on it does.
    void ShowPage(int row);
    /// Moves the page of row from to row to, as a drop there does. Returns the row it ended
    /// in.
    int MovePage(int from, int to);

  private:
    void Fill();

    StudioWindow& window_;
    QLabel* title_ = nullptr;
    QTreeWidget* list_ = nullptr;
    std::vector<Row> rows_;
    const host::ControlNode* wizard_ = nullptr;
    bool busy_ = false;
};

/// Where a drop lands: above a row, below it, or on it.
enum class DropPlace { Above, Below, On };
/// The row a page dragged from row from ends in when it is dropped at place of row (-1:
/// below every row) among rows rows.
int DropTarget(int from, int row, int rows, DropPlace place);

/// The panel in a dock of the studio's right area, where the add-in's tool windows dock; it
/// is shown beside the navigator's dock the first time that one is shown. View > Pages shows
/// and hides it. Call once the window's menus are built.
PagesPanel* AddPagesPanel(StudioWindow& window);

}  // namespace studio
