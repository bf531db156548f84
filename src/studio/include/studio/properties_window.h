#pragma once
// The Properties window, as VB's: a list of the form's objects above a table of the chosen
// one's properties. The table shows the name and the class, then, alphabetically, the Index,
// every property the control lists (position, size, TabIndex among them), its property groups
// (Font), and for VB's own classes every other property of the class with its default,
// decoded in the project's code page,
// with the names VB writes beside enum values ("2 - CenterScreen"). Simple values (numbers,
// text, colours, True/False) can be typed over, the form's own lines among them; values that
// live elsewhere (.frx data, what the control computes) and the defaults are shown only.
//
// The window never writes: a value typed is handed to the edit handler, which writes it
// through the designer, so that the designer's rules hold.
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formfile/text.h"
#include "host/files/form_document.h"
#include "host/model/designer.h"

class QComboBox;
class QTableWidget;
class QTableWidgetItem;

namespace studio {

class PropertiesWindow : public QWidget {
    Q_OBJECT
  public:
    /// A value typed for property: the value to write, or nullopt when the text is no value
    /// of the property's kind (a word for a number). typed is the text as typed.
    using EditHandler =
        std::function<void(const std::string& property,
                           const std::optional<platform::Variant>& value, const QString& typed)>;
    /// A choice in the object list: the control, or nullptr for the form.
    using ChooseHandler = std::function<void(const host::ControlNode* control)>;

    explicit PropertiesWindow(QWidget* parent = nullptr);

    /// Shows the objects of document (nullptr: nothing) with selected's properties (nullptr:
    /// the form's). Rows are updated in place while they stay the same.
    void Show(const host::files::FormDocument* document, const host::ControlNode* selected,
              formfile::CodePage codePage);
    void SetEditHandler(EditHandler handler) { edit_ = std::move(handler); }
    void SetChooseHandler(ChooseHandler handler) { choose_ = std::move(handler); }

    QComboBox* ObjectList() const noexcept { return objects_; }
    /// Whether the rows shown are the form's own and property is one of its lines.
    bool IsFormLine(const std::string& property) const;
    /// The table's item of a property's value ("(Name)" for the name), or nullptr.
    QTableWidgetItem* ValueItem(const QString& property) const;

  private:
    enum class Kind { ReadOnly, Number, Text, Boolean };
    struct Row {
        std::string property;  ///< the property written; "" for rows that are not written
        QString label;
        QString value;
        Kind kind = Kind::ReadOnly;
        bool byDefault = false;  ///< not in the file: the class's default, shown only
        bool formLine = false;   ///< a line of the form itself
    };
    void AddDefaults(std::vector<Row>& rows, std::string_view progId) const;
    std::vector<Row> RowsOf(const host::files::FormDocument& document,
                            const host::ControlNode* control) const;
    void OnItemChanged(QTableWidgetItem* item);

    QComboBox* objects_;
    QTableWidget* table_;
    EditHandler edit_;
    ChooseHandler choose_;
    std::vector<const host::ControlNode*> listed_;  // by combo row; nullptr for the form
    std::vector<Row> rows_;
    formfile::CodePage codePage_ = formfile::CodePage::Windows1252;
    bool filling_ = false;
};

}  // namespace studio
