#include "host/files/form_document.h"

#include <charconv>
#include <limits>
#include <span>
#include <system_error>
#include <unordered_set>

#include "formfile/file_io.h"
#include "host/files/unified_diff.h"
#include "platform/error.h"
#include "platform/services.h"

namespace host::files {

namespace fs = std::filesystem;
using formfile::ValueKind;
using platform::Variant;
using platform::VarType;

namespace {

SourceProperty SourceOf(const formfile::Node::PropertyLine& line) {
    SourceProperty::Form form = SourceProperty::Form::Text;
    if (line.kind == ValueKind::Integer) form = SourceProperty::Form::Whole;
    if (line.kind == ValueKind::String) form = SourceProperty::Form::Quoted;
    return {line.name, line.value, form};
}

SourceProperty SourceOf(const formfile::Node& property) {
    return SourceOf({property.Name(), property.ValueText(), property.ValueType()});
}

}  // namespace

// Builds a designer from a form's controls in file order, depth first, so that a control's
// container is among the ones before it, as the reader reads them. A refusal is kept rather
// than thrown: the reader's errors, found later in the file, still come first, as they do when
// the form is read before it is built.
class FormDocument::DesignerBuild final : public formfile::ControlSink {
  public:
    explicit DesignerBuild(std::shared_ptr<const std::string> source)
        : source_(std::move(source)) {}

    void Reserve(std::size_t controls) { reserve_ = controls; }

    void Add(const Control& control, std::span<const formfile::Node::PropertyLine> lines) override {
        properties_.clear();
        if (control.parent)
            for (const auto& line : lines) properties_.push_back(SourceOf(line));
        AddControl(control, properties_);
    }
    void GiveUp() override { gaveUp_ = true; }

    // A control as the reader gave it; the form's own comes first. Once a control is refused,
    // the ones after it are not added.
    void AddControl(const Control& control, std::span<const SourceProperty> properties) {
        if (refused_) return;
        if (!control.parent) {
            designer_ =
                host::Designer::Create(std::string(control.name), std::string(control.type));
            // The designer reads its values from the lines of the file as read, when asked.
            designer_->HoldSource(source_);
            designer_->ReserveControls(reserve_);
            open_.emplace_back(control.id, nullptr);
            return;
        }
        while (!open_.empty() && open_.back().first != control.parent) open_.pop_back();
        const platform::Ref<platform::VBControl> container =
            open_.empty() ? nullptr : open_.back().second;
        std::optional<std::int32_t> index;
        if (control.index >= 0) index = control.index;
        try {
            open_.emplace_back(control.id,
                               designer_->AddControlFromFile(control.type, control.name, index,
                                                             container, properties, control.id));
        } catch (const platform::VbError& e) {
            refused_ = control.id;
            why_ = e.Description();
            refusal_ = e.Number();
        }
    }

    // The reader gave every control with its lines (the build may have stopped at a refusal).
    bool Complete() const { return !gaveUp_; }

    // The designer built, or what stopped it, reported as the reader reports a file's errors.
    platform::Ref<host::Designer> Result(const formfile::FormFile& file) && {
        if (refused_) {
            const formfile::Node& node = *file.FindControl(refused_);
            std::string message = "control " +
                                  formfile::QuoteToken(node.Name(), file.GetCodePage()) +
                                  " refused: " + why_;
            if (refusal_ == platform::kErrAmbiguousName) message += ArrayHint(file, node.Name());
            throw formfile::Error(file.FileName(), file.LineOf(node), message);
        }
        return std::move(designer_);
    }

  private:
    // Two controls of one name where one of them has no Index: VB makes them a control array
    // only when each has its own Index, and people who copy a page by hand leave it out.
    std::string ArrayHint(const formfile::FormFile& file, std::string_view name) const {
        std::string hint = "; another control is named so";
        const formfile::Node* other = nullptr;
        designer_->ForEachControl([&](const host::ControlNode& node, int) {
            if (!other && host::SameControlName(node.ControlName(), name))
                other = file.FindControl(static_cast<std::uint32_t>(node.SourceId()));
        });
        if (other) hint += " (line " + std::to_string(file.LineOf(*other)) + ")";
        return hint +
               ". To make them one control array (a wizard's pages are one), give each of them "
               "an Index line of its own below its Begin line: Index = 0, Index = 1, ...";
    }

    std::shared_ptr<const std::string> source_;
    std::size_t reserve_ = 0;
    platform::Ref<host::Designer> designer_;
    // The controls that hold the one added last, by id, the form's first.
    std::vector<std::pair<std::uint32_t, platform::Ref<platform::VBControl>>> open_;
    std::vector<SourceProperty> properties_;
    bool gaveUp_ = false;
    std::uint32_t refused_ = 0;
    std::string why_;
    std::int32_t refusal_ = 0;  // the refusal's VB error number
};

platform::Variant ValueOf(const formfile::Node& property) {
    return SourceOf(property).Value();
}

WrittenValue FormatValue(const platform::Variant& value, formfile::ValueKind kind) {
    switch (value.Type()) {
        case VarType::Boolean:
            return value.ToBool() ? WrittenValue{"-1", "True"} : WrittenValue{"0", "False"};
        case VarType::Integer:
        case VarType::Long:
            return {std::to_string(value.ToLong()), ""};
        case VarType::Double:
            return {value.ToString(), ""};
        case VarType::Empty:
            return {kind == ValueKind::String || kind == ValueKind::Empty ? "\"\"" : "0", ""};
        case VarType::String: {
            std::string text = value.ToString();
            if (kind == ValueKind::String || kind == ValueKind::Empty)
                return {formfile::QuoteString(text), ""};
            // A line the file wrote as bare text (a number, a colour, an .frx reference) stays
            // bare while the new text still reads as such a value; anything else is a string.
            switch (formfile::ClassifyValue(text)) {
                case ValueKind::Integer:
                case ValueKind::Decimal:
                case ValueKind::Hex:
                case ValueKind::FrxReference:
                    return {text, ""};
                default:
                    return {formfile::QuoteString(text), ""};
            }
        }
        default:
            platform::Raise(platform::kErrTypeMismatch);
    }
}

namespace {

bool SameValue(const Variant& a, const Variant& b) {
    if (a.IsObject() || b.IsObject()) return false;
    if (a.Type() == VarType::String || b.Type() == VarType::String)
        return a.ToString() == b.ToString();
    return a == b;
}

bool IsExtent(std::string_view name) {
    return formfile::EqualsNoCase(name, "_ExtentX") || formfile::EqualsNoCase(name, "_ExtentY");
}

bool IsIdentity(std::string_view name) {
    return formfile::EqualsNoCase(name, "Name") || formfile::EqualsNoCase(name, "Index");
}

platform::Ref<ControlNode> RefOf(const ControlNode& node) {
    return std::const_pointer_cast<ControlNode>(
        std::dynamic_pointer_cast<const ControlNode>(node.shared_from_this()));
}

}  // namespace

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

bool leaveToExit = false;

}  // namespace

void LeaveDocumentsToExit() noexcept {
    leaveToExit = !kSanitized;
}

FormDocument::~FormDocument() {
    if (!leaveToExit) return;
    // What a large form is made of, kept from its destructors; the process's end gives it back.
    struct Left {
        std::optional<formfile::FormFile> file;
        platform::Ref<Designer> designer;
        std::shared_ptr<const std::string> bytes;
    };
    static_cast<void>(new Left{std::move(file_), std::move(designer_), std::move(bytes_)});
}

std::unique_ptr<FormDocument> FormDocument::Open(const fs::path& path, const OpenOptions& options) {
    // A form too large is refused before it is read.
    std::error_code ec;
    if (auto size = fs::file_size(path, ec); !ec) formfile::CheckFormSize(size, path.string());
    formfile::FileStamp stamp;
    std::unique_ptr<FormDocument> doc =
        FromBytes(formfile::ReadFileBytes(path, &stamp), path, options);
    doc->stamp_ = stamp;
    return doc;
}

std::unique_ptr<FormDocument> FormDocument::FromBytes(std::string bytes, const fs::path& path,
                                                      const OpenOptions& options) {
    formfile::CheckFormSize(bytes.size(), path.string());
    // VB compares names under the system's code page; the forms' code page stands for it, so
    // that the designer and the add-in never take two double-byte names as one.
    platform::SetAnsiCodePage(static_cast<int>(options.codePage));
    std::unique_ptr<FormDocument> doc(new FormDocument());
    doc->path_ = path;
    doc->options_ = options;
    // The form's bytes are kept once: the parsed file's lines are views into them.
    doc->bytes_ = std::make_shared<const std::string>(std::move(bytes));
    // The designer is built from the lines as the reader reads them, not read a second time.
    DesignerBuild build(doc->bytes_);
    doc->file_ = formfile::FormFile::Parse(doc->bytes_, path.string(), {options.codePage, &build});
    doc->Build(build);
    return doc;
}

void FormDocument::Build(DesignerBuild& build) {
    const formfile::FormFile& file = *file_;
    if (!build.Complete()) {
        // The reader gave up on the controls' lines: the controls read their own, which stay
        // unparsed until an edit needs them.
        const std::vector<const formfile::Node*>& controls = file.Controls();
        build = DesignerBuild(file.Bytes());
        build.Reserve(controls.size());
        std::vector<formfile::Node::PropertyLine> lines;
        std::vector<SourceProperty> properties;
        for (const formfile::Node* node : controls) {
            properties.clear();
            formfile::ControlSink::Control control{node->Type(), node->Name(), node->Id(), 0, -1};
            if (node->Parent()) {
                control.parent = node->Parent()->Id();
                node->PropertyLines(lines);
                for (const auto& line : lines) properties.push_back(SourceOf(line));
                control.index = node->Index().value_or(-1);
            }
            build.AddControl(control, properties);
        }
    }
    designer_ = std::move(build).Result(file);
}

FormDocument::PendingFile FormDocument::Pending() const {
    return Apply(formfile::FormFile(*file_));
}

FormDocument::PendingFile FormDocument::Apply(formfile::FormFile base) const {
    PendingFile out{std::move(base), {}};
    formfile::FormFile& file = out.file;
    std::map<const ControlNode*, std::uint32_t> added;
    auto idOf = [&](const ControlNode& control) -> std::uint32_t {
        if (auto it = added.find(&control); it != added.end()) return it->second;
        std::uint64_t id = control.SourceId();
        if (id == 0 || id > std::numeric_limits<std::uint32_t>::max()) return 0;
        return file.FindControl(static_cast<std::uint32_t>(id)) ? static_cast<std::uint32_t>(id)
                                                                : 0;
    };
    try {
        // Outside a restored designer every block but the removed ones has its control, and
        // only a control with a changed mark can have a new name or index or differ from
        // its lines: the others are not looked at, which on a large form is most of a save.
        const bool everyControl = designer_->Restored();

        // Removed blocks first: their names and indexes are free for what follows. A block
        // no control holds goes too: a designer restored to an earlier state has none for
        // the controls added and saved since.
        std::vector<std::uint32_t> gone;
        if (everyControl) {
            std::unordered_set<std::uint64_t> held;
            held.reserve(designer_->ControlCount());
            designer_->ForEachControl(
                [&](const ControlNode& control, int) { held.insert(control.SourceId()); });
            for (const formfile::Node* node : file.Controls())
                if (node != &file.Root() && !held.contains(node->Id())) gone.push_back(node->Id());
        }
        for (const auto& removed : designer_->RemovedControls()) {
            std::uint64_t id = removed->SourceId();
            if (id != 0 && id <= std::numeric_limits<std::uint32_t>::max())
                gone.push_back(static_cast<std::uint32_t>(id));
        }
        for (std::uint32_t id : gone)
            if (id != file.Root().Id() && file.FindControl(id)) file.RemoveControl(id);

        // The controls the steps below look at, in file order, found in one walk: every one
        // after an undo, else those with a changed mark or added since.
        std::vector<const ControlNode*> looked;
        designer_->ForEachControl([&](const ControlNode& control, int) {
            if (everyControl || control.HasChangedProperty() || control.IsAdded())
                looked.push_back(&control);
        });
        auto forLooked = [&](const auto& visit) {
            for (const ControlNode* control : looked) visit(*control, 0);
        };

        // Names and indexes as one edit, so that members can swap indexes.
        std::vector<formfile::FormFile::Identity> identities;
        forLooked([&](const ControlNode& control, int) {
            if (!everyControl && !control.HasChangedProperty()) return;
            std::uint32_t id = idOf(control);
            if (!id) return;
            const formfile::Node& node = *file.FindControl(id);
            std::optional<int> index;
            if (auto i = control.ArrayIndex()) index = *i;
            if (node.Name() != control.ControlName() || node.Index() != index)
                identities.push_back({id, control.ControlName(), index});
        });
        file.SetIdentities(identities);

        // Property values that differ from the file's lines. The file holds the values as
        // read or saved, the class defaults stand for the implicit ones it leaves out, so
        // only a control with a changed mark can differ; after an undo put earlier values
        // back, every control is compared. The extents go last, so that the designer's own
        // values win over the ones Width/Height compute.
        std::vector<formfile::Node::PropertyLine> lines;
        forLooked([&](const ControlNode& control, int) {
            if (!everyControl && !control.HasChangedProperty()) return;
            std::uint32_t id = idOf(control);
            if (!id) return;
            // Outside a restored designer only the values with a changed mark are looked at
            // below: the others are not built.
            std::vector<PropertyInfo> infos = control.PropertyInfos(!everyControl);
            // The block's lines, listed once from the file's bytes and again after an edit,
            // rather than walked once for each of the class's properties.
            bool listed = false;
            auto lineOf = [&](std::string_view name) -> const formfile::Node::PropertyLine* {
                if (!listed) file.FindControl(id)->PropertyLines(lines), listed = true;
                for (const auto& line : lines)
                    if (formfile::EqualsNoCase(line.name, name, file.GetCodePage())) return &line;
                return nullptr;
            };
            for (bool extents : {false, true}) {
                for (const PropertyInfo& info : infos) {
                    if (info.derived || IsIdentity(info.name) || IsExtent(info.name) != extents)
                        continue;
                    // Outside a restored designer a value without a changed mark is still its
                    // line's, or the class default the file leaves out: on a renumbering of
                    // every TabIndex, looking up the others would be most of the save.
                    if (!everyControl && !info.changed) continue;
                    const formfile::Node::PropertyLine* line = lineOf(info.name);
                    if (line ? SameValue(SourceOf(*line).Value(), info.value)
                             : info.implicit &&
                                   (!info.changed || (info.classDefault &&
                                                      SameValue(*info.classDefault, info.value))))
                        continue;
                    WrittenValue written =
                        FormatValue(info.value, line ? line->kind : ValueKind::Empty);
                    std::optional<std::string_view> comment;
                    if (!written.comment.empty()) comment = written.comment;
                    file.SetProperty(id, info.name, written.text, comment);
                    listed = false;
                }
            }
            if (!everyControl) return;
            // An undo can take back a property the file has a line of.
            std::vector<std::string> dropped;
            for (const auto& child : file.FindControl(id)->Children())
                if (child->Kind() == formfile::NodeKind::Property && !IsIdentity(child->Name()) &&
                    !control.PropertyValue(child->Name()))
                    dropped.emplace_back(child->Name());
            for (const std::string& name : dropped) file.RemoveProperty(id, name);
        });

        // The form's own lines.
        for (const auto& [name, line] : formLines_)
            file.SetProperty(
                file.Root().Id(), name, line.first,
                line.second.empty() ? std::nullopt : std::optional<std::string_view>(line.second));

        // Added controls, in file order, each placed beside its designer neighbours.
        forLooked([&](const ControlNode& control, int) {
            if ((!everyControl && !control.IsAdded()) || idOf(control)) return;
            formfile::NewControl block{control.TypeToken(), control.ControlName(), {}};
            bool indexListed = false;
            for (const PropertyInfo& info : control.PropertyInfos()) {
                if (info.derived || formfile::EqualsNoCase(info.name, "Name")) continue;
                if (formfile::EqualsNoCase(info.name, "Index")) {
                    if (!control.ArrayIndex()) continue;
                    indexListed = true;
                    block.properties.push_back(
                        {"Index", std::to_string(*control.ArrayIndex()), ""});
                    continue;
                }
                if (info.implicit && !info.changed) continue;  // the class default: VB omits it
                WrittenValue written = FormatValue(info.value, ValueKind::Empty);
                block.properties.push_back({std::string(info.name), written.text, written.comment});
            }
            if (control.ArrayIndex() && !indexListed)
                block.properties.push_back({"Index", std::to_string(*control.ArrayIndex()), ""});

            const ControlNode* first =
                control.Parent() ? control.Parent()->FirstChild() : designer_->FirstTopLevel();
            const ControlNode* previous = nullptr;
            for (const ControlNode* c = first; c && c != &control; c = c->NextSibling())
                previous = c;
            const ControlNode* next = control.NextSibling();
            while (next && !idOf(*next)) next = next->NextSibling();
            std::uint32_t id;
            if (previous && idOf(*previous)) {
                id = file.InsertControlAfter(idOf(*previous), block);
            } else if (next) {
                id = file.InsertControlBefore(idOf(*next), block);
            } else {
                std::uint32_t parent =
                    control.Parent() ? idOf(*control.Parent()) : file.Root().Id();
                id = file.InsertControlInto(parent, block);
            }
            added[&control] = id;
            out.added.emplace_back(&control, id);
        });
    } catch (const platform::VbError& e) {
        throw formfile::Error(file.FileName(), 0, "cannot write the designer: " + e.Description());
    }
    return out;
}

std::string FormDocument::Diff(const std::string& name) const {
    return UnifiedDiff(Bytes(), PendingBytes(), name.empty() ? path_.filename().string() : name);
}

bool FormDocument::ChangedOnDisk() const {
    return formfile::ChangedOnDisk(path_, Bytes(), &stamp_);
}

// A save edits the document's own file rather than a copy, which would cost as much as
// reading the form. When the edits or the write fail, the file is read back from the bytes
// on disk with the ids its controls had, as if nothing had been tried.
template <typename Write>
FormDocument::PendingFile FormDocument::EditInPlace(const Write& write) {
    const std::shared_ptr<const std::string> saved = SavedBytes();  // before file_ changes
    const formfile::FormFile::IdRecord ids = file_->Ids();
    std::string fileName = file_->FileName();
    try {
        PendingFile pending = Apply(std::move(*file_));
        write(pending.file);
        return pending;
    } catch (...) {
        file_ = formfile::FormFile::Reparse(saved, std::move(fileName), {options_.codePage}, ids);
        throw;
    }
}

void FormDocument::SaveAs(const fs::path& path) {
    SaveAs(path, {});
}

void FormDocument::SaveAs(const fs::path& path,
                          const std::function<std::string(const std::string&)>& rewrite) {
    std::shared_ptr<const std::string> rewritten;
    PendingFile pending = EditInPlace([&](const formfile::FormFile& file) {
        if (!rewrite) return formfile::WriteFileAtomically(path, file.Pieces());
        rewritten = std::make_shared<const std::string>(rewrite(file.Write()));
        formfile::WriteFileAtomically(path, *rewritten);
    });
    if (rewritten)
        pending.file = formfile::FormFile::Reparse(rewritten, path.string(), {options_.codePage},
                                                   pending.file.Ids());
    path_ = path;
    Accept(std::move(pending), true);
}

bool FormDocument::MayHaveChanges() const {
    if (designer_->Restored() || !designer_->RemovedControls().empty() || !formLines_.empty())
        return true;
    for (const ControlNode* c = designer_->FirstTopLevel(); c; c = Designer::NextInFileOrder(c))
        if (c->IsAdded() || c->HasChangedProperty()) return true;
    return false;
}

bool FormDocument::Save() {
    if (!MayHaveChanges()) return false;
    bool written = false;
    PendingFile pending = EditInPlace([&](const formfile::FormFile& file) {
        const std::vector<std::string_view> pieces = file.Pieces();
        if (formfile::SameBytes(pieces, Bytes())) return;
        formfile::WriteFileAtomically(path_, pieces, &Bytes(), 0644, &stamp_);
        written = true;
    });
    Accept(std::move(pending), written);
    return written;
}

const std::shared_ptr<const std::string>& FormDocument::SavedBytes() const {
    if (!bytes_) bytes_ = std::make_shared<const std::string>(file_->Write());
    return bytes_;
}

void FormDocument::Accept(PendingFile pending, bool written) {
    file_ = std::move(pending.file);
    formLines_.clear();
    if (written) {
        bytes_.reset();
        // The file holds what was just written, which a read has not seen.
        stamp_ = {};
    }
    for (const auto& [control, id] : pending.added) designer_->SetSourceId(RefOf(*control), id);
    designer_->AcceptChanges();
}

std::vector<std::pair<std::string, std::string>> FormDocument::FormLines() const {
    std::vector<std::pair<std::string, std::string>> lines;
    for (const auto& child : file_->Root().Children())
        if (child->Kind() == formfile::NodeKind::Property)
            lines.emplace_back(child->Name(), FormLine(child->Name()).value_or(""));
    return lines;
}

std::optional<std::string> FormDocument::FormLine(std::string_view name) const {
    for (const auto& [edited, line] : formLines_)
        if (formfile::EqualsNoCase(edited, name)) return line.first;
    if (const formfile::Node* line = file_->Root().FindProperty(name))
        return std::string(line->ValueText());
    return std::nullopt;
}

void FormDocument::SetFormLine(std::string_view name, std::string text, std::string comment) {
    const formfile::Node* line = file_->Root().FindProperty(name);
    if (!line)
        throw formfile::Error(path_.string(), 0, "the form has no line " + std::string(name));
    std::string key(line->Name());
    if (text == line->ValueText() && (comment.empty() || comment == line->Comment()))
        formLines_.erase(key);
    else
        formLines_[key] = {std::move(text), std::move(comment)};
}

void FormDocument::RestoreFormLines(const std::vector<std::pair<std::string, std::string>>& lines) {
    formLines_.clear();
    for (const auto& [name, text] : lines)
        if (const formfile::Node* line = file_->Root().FindProperty(name);
            line && line->ValueText() != text)
            formLines_[std::string(line->Name())] = {text, ""};
}

}  // namespace host::files
