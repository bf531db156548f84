/*
 * Lists the properties of a form or of one of its controls in a two-column table, below a combo
 * box that picks the object. Show has RowsOf turn the selection into rows and puts these into the
 * table; AddDefaults adds the class's remaining properties and sorts. An edited cell goes through
 * OnItemChanged, which parses the text by the row's kind and hands it to edit_; the document is
 * not changed here. listed_ parallels the combo box and rows_ the table, and filling_ keeps the
 * signals Show causes from being taken for user input.
 */
#include "studio/properties_window.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <charconv>

#include "host/model/property_list.h"
#include "studio/text.h"

namespace studio {

namespace {

using platform::Variant;
using platform::VarType;

QString ObjectText(const host::ControlNode& node, formfile::CodePage codePage) {
    QString name = FromBytes(node.ControlName(), codePage);
    if (auto index = node.ArrayIndex()) name += QStringLiteral("(%1)").arg(*index);
    return name + ' ' + FromBytes(node.Class(), codePage);
}

// A property group in one cell: a font as VB's window shows it, with its size and style.
QString GroupText(const formfile::Node& group) {
    if (!formfile::EqualsNoCase(group.Name(), "Font"))
        return QStringLiteral("(%1)").arg(
            QString::fromLatin1(group.Name().data(), static_cast<qsizetype>(group.Name().size())));
    auto value = [&](std::string_view name) -> std::string {
        const formfile::Node* line = group.FindProperty(name);
        return line ? host::files::ValueOf(*line).ToString() : std::string();
    };
    QString text = QString::fromStdString(value("Name"));
    if (const std::string size = value("Size"); !size.empty())
        text += QStringLiteral(", %1 pt").arg(QString::fromStdString(size));
    // A weight of 600 or more counts as bold: 400 adds nothing, 700 adds ", Bold". The empty test
    // comes first because std::stoi throws on empty text.
    if (const std::string weight = value("Weight"); !weight.empty() && std::stoi(weight) >= 600)
        text += QStringLiteral(", Bold");
    if (const std::string italic = value("Italic"); !italic.empty() && italic != "0")
        text += QStringLiteral(", Italic");
    return text;
}

// A string value as written, without its quotes and with doubled quotes halved.
std::string Unquoted(const std::string& text) {
    // Text without a quote at both ends comes back unchanged. The size test comes first, since
    // front and back need a non-empty string and a lone quote is not a pair.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return text;
    std::string out;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        out += text[i];
        // Skips the second of two quotes: for "a""b" the loop takes a, takes the quote at index 2,
        // jumps over the one at 3 and takes b, giving a"b.
        if (text[i] == '"' && text[i + 1] == '"') ++i;
    }
    return out;
}

bool IsBoolComment(std::string_view comment) {
    return formfile::EqualsNoCase(comment, "True") || formfile::EqualsNoCase(comment, "False");
}

// The whole number a cell holds: "2" or VB's "2 - CenterScreen".
std::optional<std::int32_t> NumberOf(const QString& typed) {
    const std::string text = typed.trimmed().toStdString();
    std::int32_t value = 0;
    // from_chars stops at the first character that is not part of the number, and reports an error
    // when there is no number or it does not fit 32 bits. For "2 - CenterScreen" it reads 2 and
    // leaves " - CenterScreen", which the test below accepts; "2.5" leaves ".5" and is refused.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data()) return std::nullopt;
    std::string_view rest(end, static_cast<std::size_t>(text.data() + text.size() - end));
    if (!rest.empty() && rest.substr(0, 3) != " - ") return std::nullopt;
    return value;
}

}  // namespace

PropertiesWindow::PropertiesWindow(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    objects_ = new QComboBox(this);
    objects_->setObjectName(QStringLiteral("propertiesObjectList"));
    table_ = new QTableWidget(0, 2, this);
    table_->setObjectName(QStringLiteral("propertiesTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    layout->addWidget(objects_);
    layout->addWidget(table_);
    // activated comes from the user's choice, not from setCurrentIndex. Row 0 stands for the form,
    // so choose_ gets a null pointer for it.
    connect(objects_, &QComboBox::activated, this, [this](int row) {
        if (filling_ || row < 0 || static_cast<std::size_t>(row) >= listed_.size()) return;
        if (choose_) choose_(listed_[static_cast<std::size_t>(row)]);
    });
    connect(table_, &QTableWidget::itemChanged, this, &PropertiesWindow::OnItemChanged);
}

// A null control means the form itself, whose rows come from the lines of the file. A control's
// rows come from its property infos, and its block in the file adds only comments, value kinds and
// groups.
std::vector<PropertiesWindow::Row> PropertiesWindow::RowsOf(
    const host::files::FormDocument& document, const host::ControlNode* control) const {
    std::vector<Row> rows;
    const formfile::FormFile& file = document.File();
    if (!control) {
        // The form itself: its lines as the file has them.
        const formfile::Node& root = file.Root();
        rows.push_back({"", QStringLiteral("(Name)"), FromBytes(root.Name(), codePage_)});
        rows.push_back({"", QStringLiteral("Class"), FromBytes(root.Type(), codePage_)});
        for (const auto& child : root.Children()) {
            if (child->Kind() != formfile::NodeKind::Property) continue;
            // The line as the next save writes it; VB's name for the value while it is the
            // one read.
            const std::string text = document.FormLine(child->Name()).value_or("");
            const bool edited = text != child->ValueText();
            const formfile::ValueKind kind = child->ValueType();
            Row row{
                std::string(child->Name()), FromBytes(child->Name(), codePage_),
                FromBytes(kind == formfile::ValueKind::String ? Unquoted(text) : text, codePage_),
                Kind::ReadOnly};
            row.formLine = true;
            const bool boolean = child->HasComment() && IsBoolComment(child->Comment());
            if (boolean) {
                // The file holds a number here and only the comment marks it as a Boolean: 0 shows
                // as False, -1 or any other text as True.
                row.value = text == "0" ? QStringLiteral("False") : QStringLiteral("True");
                row.kind = Kind::Boolean;
            } else if (kind == formfile::ValueKind::Integer) {
                row.kind = Kind::Number;
            } else if (kind == formfile::ValueKind::String || kind == formfile::ValueKind::Hex) {
                row.kind = Kind::Text;
            }
            // A line holding 2 with the comment CenterScreen shows "2 - CenterScreen", which
            // NumberOf reads back as 2. After an edit the old name may no longer fit, so the
            // number stands alone.
            if (!boolean && child->HasComment() && !edited)
                row.value += " - " + FromBytes(child->Comment(), codePage_);
            rows.push_back(std::move(row));
        }
        for (const auto& child : root.Children())
            if (child->Kind() == formfile::NodeKind::Group)
                rows.push_back({"", FromBytes(child->Name(), codePage_), GroupText(*child)});
        AddDefaults(rows, root.Type());
        return rows;
    }
    const formfile::Node* block = nullptr;
    // FindControl takes a 32-bit id, so an id outside 1 to UINT32_MAX is not looked up. block then
    // stays null, and the rows get no comments or groups from the file.
    if (control->SourceId() > 0 && control->SourceId() <= UINT32_MAX)
        block = file.FindControl(static_cast<std::uint32_t>(control->SourceId()));
    rows.push_back({"Name", QStringLiteral("(Name)"), FromBytes(control->ControlName(), codePage_),
                    Kind::Text});
    rows.push_back({"", QStringLiteral("Class"), FromBytes(control->TypeToken(), codePage_)});
    // A control outside an array shows an empty Index. When a filled cell is emptied, NumberOf
    // returns nothing, so edit_ gets no value and the empty text.
    rows.push_back({"Index", QStringLiteral("Index"),
                    control->ArrayIndex() ? QString::number(*control->ArrayIndex()) : QString(),
                    Kind::Number});
    for (const host::PropertyInfo& info : control->PropertyInfos()) {
        if (formfile::EqualsNoCase(info.name, "Name") || formfile::EqualsNoCase(info.name, "Index"))
            continue;
        Row row{std::string(info.name), FromBytes(info.name, codePage_), {}, Kind::ReadOnly};
        const formfile::Node* line = block ? block->FindProperty(info.name) : nullptr;
        // The name VB wrote beside the value holds while the value is the one read.
        std::string_view comment;
        if (line && line->HasComment() && !info.changed) comment = line->Comment();
        const Variant& value = info.value;
        // A number shows as True or False only when the file's comment says so and it is 0 or -1.
        // A Long of 2 with such a comment stays a number, because a Boolean row would hide its
        // value.
        if (value.Type() == VarType::Boolean || (value.IsNumeric() && IsBoolComment(comment) &&
                                                 (value.ToLong() == 0 || value.ToLong() == -1))) {
            row.value = value.ToBool() ? QStringLiteral("True") : QStringLiteral("False");
            row.kind = Kind::Boolean;
        } else if (value.Type() == VarType::Integer || value.Type() == VarType::Long) {
            row.value = QString::number(value.ToLong());
            if (!comment.empty()) row.value += " - " + FromBytes(comment, codePage_);
            row.kind = Kind::Number;
        } else if (value.Type() == VarType::String) {
            row.value = FromBytes(value.ToString(), codePage_);
            row.kind = Kind::Text;
        } else if (value.Type() == VarType::Double) {
            row.value = FromBytes(value.ToString(), codePage_);
        }
        // This test comes last so that it overrides the editable kinds set above: a derived value,
        // or one whose line is an frx reference, cannot be typed into the cell.
        if (info.derived || (line && line->ValueType() == formfile::ValueKind::FrxReference))
            row.kind = Kind::ReadOnly;
        rows.push_back(std::move(row));
    }
    if (block)
        for (const auto& child : block->Children())
            if (child->Kind() == formfile::NodeKind::Group)
                rows.push_back({"", FromBytes(child->Name(), codePage_), GroupText(*child)});
    AddDefaults(rows, control->TypeToken());
    return rows;
}

void PropertiesWindow::AddDefaults(std::vector<Row>& rows, std::string_view progId) const {
    // VB lists every property of the class; what the file leaves out shows its default.
    const std::size_t head = std::min<std::size_t>(rows.size(), 2);
    for (const host::ListedProperty& listed : host::VbPropertyList(progId)) {
        const QString name =
            QString::fromLatin1(listed.name.data(), static_cast<qsizetype>(listed.name.size()));
        // Labels are compared, not property keys, since group rows have an empty key. This keeps a
        // Font group from getting a second, default Font row.
        const bool there = std::any_of(rows.begin(), rows.end(), [&](const Row& row) {
            return row.label.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (there) continue;
        Row row{
            "", name,
            QString::fromLatin1(listed.shown.data(), static_cast<qsizetype>(listed.shown.size())),
            Kind::ReadOnly};
        row.byDefault = true;
        rows.push_back(std::move(row));
    }
    // Alphabetical after the name and the class, as VB's window lists them.
    std::stable_sort(rows.begin() + static_cast<std::ptrdiff_t>(head), rows.end(),
                     [](const Row& a, const Row& b) {
                         return a.label.compare(b.label, Qt::CaseInsensitive) < 0;
                     });
}

void PropertiesWindow::Show(const host::files::FormDocument* document,
                            const host::ControlNode* selected, formfile::CodePage codePage) {
    filling_ = true;
    codePage_ = codePage;
    // The object list: the form, then its controls in file order.
    std::vector<const host::ControlNode*> listed;
    QStringList texts;
    if (document) {
        const auto& designer = *document->GetDesigner();
        // The null entry for the form goes in first, in step with the text added next, so a null
        // selection finds the form at index 0.
        listed.push_back(nullptr);
        // The type is cut after its first dot: VB.Form gives Form. With no dot, find returns npos,
        // and npos + 1 wraps to 0, which keeps the whole type.
        texts << FromBytes(document->File().Root().Name(), codePage) + ' ' +
                     FromBytes(document->File().Root().Type().substr(
                                   document->File().Root().Type().find('.') + 1),
                               codePage);
        designer.ForEachControl([&](const host::ControlNode& node, int) {
            listed.push_back(&node);
            texts << ObjectText(node, codePage);
        });
    }
    QStringList shown;
    for (int i = 0; i < objects_->count(); ++i) shown << objects_->itemText(i);
    // The box is refilled only when a text differs, but listed_ is replaced below in any case,
    // because the same texts can belong to other nodes.
    if (shown != texts) {
        objects_->clear();
        objects_->addItems(texts);
    }
    listed_ = std::move(listed);
    const auto at = std::find(listed_.begin(), listed_.end(), selected);
    objects_->setCurrentIndex(
        document && at != listed_.end() ? static_cast<int>(at - listed_.begin()) : -1);

    std::vector<Row> rows = document ? RowsOf(*document, selected) : std::vector<Row>{};
    // With the same labels and kinds in the same order, the items are kept and only changed texts
    // are set, which leaves the current cell alone. Otherwise each item is made anew, and setItem
    // deletes the one it replaces.
    bool same = rows.size() == rows_.size();
    for (std::size_t i = 0; same && i < rows.size(); ++i)
        same = rows[i].label == rows_[i].label && rows[i].kind == rows_[i].kind;
    if (!same) table_->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i);
        if (!same || !table_->item(r, 0)) {
            auto* name = new QTableWidgetItem(rows[i].label);
            name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            table_->setItem(r, 0, name);
            auto* value = new QTableWidgetItem(rows[i].value);
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (rows[i].kind != Kind::ReadOnly) flags |= Qt::ItemIsEditable;
            value->setFlags(flags);
            if (rows[i].kind == Kind::ReadOnly)
                value->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
            if (rows[i].byDefault) {
                QFont italic = value->font();
                italic.setItalic(true);
                value->setFont(italic);
                value->setToolTip(QStringLiteral("The class default: the file leaves it out"));
            }
            table_->setItem(r, 1, value);
        } else if (table_->item(r, 1)->text() != rows[i].value) {
            table_->item(r, 1)->setText(rows[i].value);
        }
    }
    // OnItemChanged looks up rows_ by table row, so both must hold the same rows before filling_
    // is lowered.
    rows_ = std::move(rows);
    filling_ = false;
}

QTableWidgetItem* PropertiesWindow::ValueItem(const QString& property) const {
    for (int r = 0; r < table_->rowCount(); ++r)
        if (table_->item(r, 0) &&
            table_->item(r, 0)->text().compare(property, Qt::CaseInsensitive) == 0)
            return table_->item(r, 1);
    return nullptr;
}

void PropertiesWindow::OnItemChanged(QTableWidgetItem* item) {
    if (filling_ || item->column() != 1) return;
    const auto r = static_cast<std::size_t>(item->row());
    if (r >= rows_.size() || rows_[r].kind == Kind::ReadOnly || !edit_) return;
    // A copy, because edit_ may lead to a call of Show, which replaces rows_ and would leave a
    // reference dangling.
    const Row row = rows_[r];
    const QString typed = item->text();
    if (typed == row.value) return;
    std::optional<Variant> value;
    switch (row.kind) {
        case Kind::Number:
            if (auto number = NumberOf(typed)) value = Variant(*number);
            break;
        case Kind::Boolean: {
            const QString word = typed.trimmed();
            if (word.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0 || word == "-1")
                value = Variant(true);
            else if (word.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0 || word == "0")
                value = Variant(false);
            break;
        }
        case Kind::Text:
            if (auto bytes = ToBytes(typed, codePage_)) value = Variant(*bytes);
            break;
        case Kind::ReadOnly:
            break;
    }
    // Text that does not parse is sent too, with value empty, so the callback can tell it from a
    // valid edit and still has what was typed. rows_ keeps the old value until the next Show.
    edit_(row.property, value, typed);
}

// Matches the exact key, unlike ValueItem, which ignores case and searches the labels. RowsOf sets
// formLine only for the form's own property lines, so a control's property of the same name does
// not count.
bool PropertiesWindow::IsFormLine(const std::string& property) const {
    for (const Row& row : rows_)
        if (row.formLine && row.property == property) return true;
    return false;
}

}  // namespace studio
