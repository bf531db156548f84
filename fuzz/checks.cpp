#include "checks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "formfile/file_io.h"
#include "formfile/form_file.h"
#include "formfile/project_file.h"
#include "host/files/form_document.h"
#include "host/ide/registry_file.h"
#include "platform/error.h"

namespace quire_fuzz {

namespace {

namespace fs = std::filesystem;
using formfile::CodePage;
using formfile::FormFile;
using formfile::Node;

// Keeps failure messages on one line: a byte 0x0A comes out as `\x0a`. The backslash is escaped
// too, as `\x5c`, so that a written `\x0a` in the input can't be taken for a real line feed.
std::string Hex(std::string_view text) {
    static const char* kDigits = "0123456789abcdef";
    std::string out;
    // The byte must be unsigned: with a signed char, `c >> 4` would be negative for bytes from
    // 0x80 up and index before the digits.
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
    return out;
}

// The tree as the reader sees it, without the ids the editor hands out: every field with its
// length before it, so that no two trees give the same text. Iterative: the checks must not
// be the first thing to run out of stack on deep input.
void Put(std::string& out, std::string_view field) {
    // The fields "ab", "c" give `2:ab1:c` and the fields "a", "bc" give `1:a2:bc`, where plain
    // joining would give "abc" for both.
    out += std::to_string(field.size());
    out += ':';
    out += field;
}

std::string Dump(const FormFile& file) {
    std::string out;
    for (const auto& line : file.Header()) Put(out, line.text);
    out += '|';
    // Each entry carries its depth, since a list of nodes in file order alone would not tell a
    // child from a following sibling.
    std::vector<std::pair<const Node*, int>> stack{{&file.Root(), 0}};
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        out += std::to_string(depth) + "." + std::to_string(static_cast<int>(node->Kind())) + "." +
               std::to_string(static_cast<int>(node->ValueType()));
        Put(out, node->Name());
        Put(out, node->Type());
        Put(out, node->ValueText());
        // An absent comment adds nothing and an empty one adds `0:`, so losing or gaining an empty
        // comment shows as a difference.
        if (node->HasComment()) Put(out, node->Comment());
        // The index is asked for on controls only; other nodes get the same `-` as a control
        // without an index, and the kind written above tells them apart.
        auto index = node->IsControl() ? node->Index() : std::nullopt;
        out += index ? std::to_string(*index) : std::string("-");
        out += '\n';
        const auto& children = node->Children();
        // Pushed last to first, so the first child is popped next and its whole subtree is written
        // before its sibling. Without the reversal the text would not follow the order of the
        // file.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.emplace_back(it->get(), depth + 1);
    }
    out += '|';
    for (const auto& line : file.Trailer()) Put(out, line.text);
    return out;
}

// True when a name, type, value or comment of the tree holds a lead byte of that page.
bool HoldsLeadByte(const FormFile& file, CodePage codePage) {
    // Looks at single bytes, not at characters, so it may say yes where no double-byte character
    // stands. That costs at most a needless second pass.
    auto holds = [&](std::string_view text) {
        for (unsigned char c : text)
            if (formfile::IsLeadByte(codePage, c)) return true;
        return false;
    };
    // The order of the visit doesn't matter for a yes or no answer, so children are pushed as they
    // come. The explicit stack keeps deep trees off the call stack, as in Dump.
    std::vector<const Node*> stack{&file.Root()};
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        if (holds(node->Name()) || holds(node->Type()) || holds(node->ValueText()) ||
            holds(node->Comment()))
            return true;
        for (const auto& child : node->Children()) stack.push_back(child.get());
    }
    return false;
}

// A small deterministic generator seeded from the input, so that every input replays the
// same edits.
class Choices {
  public:
    // Folds in the bytes one after another by xor and multiply, so their order counts as well as
    // their values. Empty input keeps the starting constant, and so has a fixed sequence too.
    explicit Choices(std::string_view bytes) {
        state_ = 1469598103934665603ULL;
        for (unsigned char c : bytes) state_ = (state_ ^ c) * 1099511628211ULL;
    }
    // Takes one xorshift step and reduces it to 0 up to n - 1. The state moves on with every call,
    // even for n == 0, so adding, removing or reordering a call changes all later choices and with
    // them the edits an input replays.
    std::size_t Below(std::size_t n) {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return n == 0 ? 0 : static_cast<std::size_t>(state_ % n);
    }
    // N is deduced from the array, so a list can grow without a change here, though a new length
    // changes what existing inputs pick.
    template <typename T, std::size_t N>
    const T& Pick(const T (&items)[N]) {
        return items[Below(N)];
    }

  private:
    std::uint64_t state_;
};

// Plain property names stand beside names with an index and a dotted part, so that edits also meet
// compound names.
constexpr std::string_view kNames[] = {"Caption",
                                       "Width",
                                       "Height",
                                       "TabIndex",
                                       "Index",
                                       "Tab",
                                       "Tab(0).ControlCount",
                                       "Left",
                                       "_ExtentX",
                                       "Visible",
                                       "Tabs",
                                       "Text",
                                       "Tab(0).Control(0)"};
// Besides ordinary values, these hold edges: 32767 and 32768 on both sides of the signed 16-bit
// limit, the largest signed 64-bit number and one too long for 64 bits, a quote that is never
// closed, text after a closed string, a lone apostrophe and nothing at all.
constexpr std::string_view kValues[] = {"120",
                                        "-1",
                                        "0",
                                        "\"Next\"",
                                        "\"a \"\"quoted\"\" one\"",
                                        "&H8000000F&",
                                        "32767",
                                        "32768",
                                        "-5",
                                        "8.25",
                                        "99999999999999999999",
                                        "\"Form1.frx\":0000",
                                        "\"x\" 'c",
                                        "'only",
                                        "",
                                        "\"open",
                                        "9223372036854775807",
                                        "1e5",
                                        "3",
                                        "\"fpgPage(1)\""};
// The list is short on purpose of collisions: inserts and renames soon meet a name that the file
// already has.
constexpr std::string_view kControlNames[] = {"fpgPage", "Command1", "lblTitle", "Frame1",
                                              "mnuFile"};
constexpr std::string_view kTypes[] = {"VB.CommandButton", "VellumWizardControl.FolioPage",
                                       "VB.Menu", "TabDlg.SSTab", "VB.Frame"};

// A slice of the input as a value: one line, without leading or trailing blanks, since a
// value is passed as it is written after `=`.
std::string SliceOf(std::string_view bytes, Choices& choose) {
    // Returns before drawing anything; past this point the start lies inside the input, which
    // substr needs in order not to throw.
    if (bytes.empty()) return {};
    std::size_t begin = choose.Below(bytes.size());
    // Gives 0 to 23 bytes, so an empty slice is possible; substr shortens a slice that would run
    // past the end.
    std::size_t length = choose.Below(24);
    std::string slice(bytes.substr(begin, length));
    // Cuts at the first line end, so `ab\r\ncd` becomes `ab`. Blanks are trimmed after the cut,
    // because the cut may leave some at the new end.
    std::size_t eol = slice.find_first_of("\r\n");
    if (eol != std::string::npos) slice.resize(eol);
    return std::string(formfile::TrimBlanks(slice));
}

// About one value in four comes from the input itself, which lets the bytes under test reach the
// editor as values; the others come from the fixed list.
std::string ValueFor(std::string_view bytes, Choices& choose) {
    if (choose.Below(4) == 0) return SliceOf(bytes, choose);
    return std::string(choose.Pick(kValues));
}

formfile::NewControl NewControlFor(std::string_view bytes, Choices& choose) {
    formfile::NewControl control;
    control.type = std::string(choose.Pick(kTypes));
    control.name = std::string(choose.Pick(kControlNames));
    // Zero to four properties, drawn independently, so the same name may come up twice in one
    // control.
    std::size_t count = choose.Below(5);
    // The three parts stand in a braced list, which C++ evaluates from left to right. As plain
    // function arguments their draws could run in another order with another compiler, and an
    // input would no longer replay the same edits.
    for (std::size_t i = 0; i < count; ++i)
        control.properties.push_back({std::string(choose.Pick(kNames)), ValueFor(bytes, choose),
                                      choose.Below(3) == 0 ? std::string("True") : std::string()});
    return control;
}

// One edit chosen from the input; `what` describes it before it runs, for failure messages.
void Edit(FormFile& file, std::string_view bytes, Choices& choose, std::string& what) {
    auto controls = file.Controls();
    const Node& target = *controls[choose.Below(controls.size())];
    // The id and the printable name are taken before the edit, so neither the call nor the message
    // depends on the node afterwards, which RemoveControl may have deleted.
    std::uint32_t id = target.Id();
    std::string who = Hex(target.Name());
    // Draws 0 to 8, with 8 falling to the default. A new case needs a higher bound here, or it
    // takes the place of the default.
    switch (choose.Below(9)) {
        case 0: {
            std::string name(choose.Pick(kNames));
            std::string value = ValueFor(bytes, choose);
            // Stays unset in about two draws of three, so SetProperty is called both with a
            // comment and without one.
            std::optional<std::string> comment;
            if (choose.Below(3) == 0) comment = "True";
            what = "SetProperty(" + who + ", " + name + ", " + Hex(value) + ")";
            file.SetProperty(id, name, value, comment);
            return;
        }
        case 1: {
            std::string name(choose.Pick(kNames));
            what = "RemoveProperty(" + who + ", " + name + ")";
            file.RemoveProperty(id, name);
            return;
        }
        case 2: {
            // A third of the new names are slices of the input and so may be empty or hold bytes
            // that don't belong in a name.
            std::string name(choose.Below(3) == 0 ? SliceOf(bytes, choose)
                                                  : std::string(choose.Pick(kControlNames)));
            what = "Rename(" + who + ", " + Hex(name) + ")";
            file.Rename(id, name);
            return;
        }
        case 3: {
            auto control = NewControlFor(bytes, choose);
            what = "InsertControlAfter(" + who + ", " + control.type + ")";
            file.InsertControlAfter(id, control);
            return;
        }
        case 4: {
            auto control = NewControlFor(bytes, choose);
            what = "InsertControlBefore(" + who + ", " + control.type + ")";
            file.InsertControlBefore(id, control);
            return;
        }
        case 5: {
            auto control = NewControlFor(bytes, choose);
            what = "InsertControlInto(" + who + ", " + control.type + ")";
            file.InsertControlInto(id, control);
            return;
        }
        case 6: {
            bool renumber = choose.Below(2) == 0;
            what = std::string("RemoveControl(") + who + (renumber ? ", renumbered)" : ")");
            file.RemoveControl(id, renumber);
            return;
        }
        case 7: {
            const Node& other = *controls[choose.Below(controls.size())];
            // Each control is given the name and index of the other. Both go in one call, so there
            // is no step between in which the two share an identity.
            std::vector<FormFile::Identity> swap{
                {id, std::string(other.Name()), other.Index()},
                {other.Id(), std::string(target.Name()), target.Index()}};
            // Both draws may land on the same control. The two entries are then equal, and one is
            // dropped so that no id is listed twice.
            if (swap[0].id == swap[1].id) swap.pop_back();
            what = "SetIdentities(" + who + " <-> " + Hex(other.Name()) + ")";
            file.SetIdentities(swap);
            return;
        }
        default:
            // Changes nothing by intent and drops the result; the call is made to see that it
            // copes with whatever values the earlier edits left.
            what = "NextTabIndex";
            (void)file.NextTabIndex();
            return;
    }
}

// One pass of the form check in one code page. The input is parsed once: an unedited write
// must give the input back, which makes a second parse of it the same parse. The edits then
// run one after another, a refused one checked against the file as it stood, and the file
// they leave is parsed once more and must read back as the tree the editor holds.
// When `next` is given, it is set to whether the input needs a pass in that code page: a
// name or value holds one of its lead bytes, or the file was refused and any byte is one.
std::string CheckForm(std::string_view bytes, CodePage codePage,
                      std::pair<CodePage, bool*> next = {CodePage::Windows1252, nullptr}) {
    const std::string page = " (code page " + std::to_string(static_cast<int>(codePage)) + ")";
    std::optional<FormFile> file;
    try {
        // The optional lets the file outlive the try block, so that only a refusal by the parser
        // is taken for an acceptable end, not an error from the steps below.
        file.emplace(FormFile::Parse(bytes, "fuzz.frm", {codePage}));
    } catch (const formfile::Error&) {
        if (next.second) {
            *next.second = false;
            // There is no tree to search after a refusal, so any lead byte among the raw bytes
            // asks for the second pass.
            for (unsigned char c : bytes)
                *next.second = *next.second || formfile::IsLeadByte(next.first, c);
        }
        return {};
    }
    std::string current = file->Write();
    if (current != bytes) return "an unedited write differs from the input" + page;
    // Has to come before the edits, so that the answer depends on the names and values of the
    // input and not on what the edits put in.
    if (next.second) *next.second = HoldsLeadByte(*file, next.first);

    // Seeded from the bytes alone, so both code pages start from the same sequence of draws.
    Choices choose(bytes);
    // One to four edits, since Below(4) gives 0 to 3.
    std::size_t edits = 1 + choose.Below(4);
    std::string done;
    for (std::size_t i = 0; i < edits; ++i) {
        // Stands in the message if something throws before Edit has set its own description.
        std::string what = "edit";
        try {
            Edit(*file, bytes, choose, what);
        } catch (const formfile::Error&) {
            // `current` holds the text after the last accepted edit, not the input. An edit that
            // changes part of the tree and then throws is caught here.
            if (file->Write() != current) return "a refused " + what + " changed the file" + page;
            done += what + " (refused); ";
            continue;
        } catch (const std::exception& e) {
            // Only formfile::Error counts as a refusal; another exception out of an edit is a
            // failure, even if the file is unchanged.
            return what + " threw " + e.what() + page;
        }
        // Must follow each accepted edit, or the next refused one would be compared with an
        // outdated text.
        current = file->Write();
        done += what + "; ";
    }
    // If all edits were refused or they cancelled out, the text is the input again, which has been
    // parsed already.
    if (current == bytes) return {};
    try {
        FormFile reread = FormFile::Parse(current, "fuzz.frm", {codePage});
        // Equal text is not enough here: the tree in memory may hold something that its written
        // form reads as something else, so the trees themselves are compared.
        if (Dump(reread) != Dump(*file))
            return "after " + done + "the file reads back as another tree" + page;
    } catch (const formfile::Error& e) {
        return "after " + done + "the file is refused: " + e.what() + page;
    }
    return {};
}

// Removes folder once this process has ended, however it ends: libFuzzer leaves with _Exit
// (no exit handler runs) and a campaign's workers may be killed. A watcher process of its own
// session waits on a pipe whose only writer is this process, and runs rm when it closes.
// Between fork and exec the watcher calls only what is safe there: the fuzzer has threads.
void RemoveWhenThisProcessEnds(const fs::path& folder) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    const std::string path = folder.string();
    const char* const argv[] = {"rm", "-rf", "--", path.c_str(), nullptr};
    const pid_t watcher = ::fork();
    if (watcher == 0) {
        ::setsid();
        ::close(ends[1]);
        char byte;
        while (::read(ends[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::execv("/bin/rm", const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(ends[0]);
    // The write end stays open, unread, until this process ends; a failed fork leaves the
    // folder behind, as nothing else can remove it.
    if (watcher < 0) ::close(ends[1]);
}

}  // namespace

// Where project paths are resolved and forms are opened from: a folder with a few component
// files, made once, deep in a folder of its own so that the `..` of a path lists small
// folders, not the shared temporary folder, before it climbs out.
// A forked child makes its own: its parent's goes when the parent ends.
const fs::path& ScratchFolder() {
    static pid_t owner = 0;
    static fs::path folder;
    if (owner != ::getpid()) {
        std::string pattern = (fs::temp_directory_path() / "quire-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        RemoveWhenThisProcessEnds(pattern);
        folder = pattern;
        owner = ::getpid();
    }
    return folder;
}

namespace {

const fs::path& ProjectFolder() {
    static fs::path madeIn, folder;
    if (madeIn != ScratchFolder()) {
        madeIn = ScratchFolder();
        folder = madeIn / "a" / "b" / "c" / "d" / "e" / "f" / "project";
        fs::create_directories(folder / "Forms");
        for (const char* name : {"frmMain.frm", "Forms/frmSetup.frm", "modMain.bas"})
            std::ofstream(folder / name) << "VERSION 5.00\r\n";
    }
    return folder;
}

// Unlike CheckForm, nothing here catches a refusal: an exception from Parse reaches
// CheckProjectFile and is reported, so the project reader is held to accept any bytes.
std::string CheckProject(std::string_view bytes, CodePage codePage) {
    const std::string page = " (code page " + std::to_string(static_cast<int>(codePage)) + ")";
    formfile::ProjectFile project = formfile::ProjectFile::Parse(bytes, "fuzz.vbp", codePage);
    if (project.Write() != bytes) return "an unedited write differs from the input" + page;
    // Lines count from 1, so with 10 lines the valid numbers are 1 to 10. The test for less than 1
    // comes first, so a negative number never reaches the cast to an unsigned type.
    for (const auto& entry : project.Entries())
        if (entry.line < 1 || static_cast<std::size_t>(entry.line) > project.Lines().size())
            return "an entry names line " + std::to_string(entry.line) + page;
    (void)project.Value("Name");
    (void)project.Value("Startup");
    auto components = project.Components();
    std::vector<formfile::Error> missing;
    auto resolved = project.ResolveComponents(ProjectFolder(), missing);
    // Every component must end up in exactly one of the two lists: with 5 components, 3 files and
    // 1 missing means that one was lost, and 3 and 3 that one was counted twice.
    if (resolved.size() + missing.size() != components.size())
        return "resolving gave " + std::to_string(resolved.size()) + " files and " +
               std::to_string(missing.size()) + " missing for " +
               std::to_string(components.size()) + " components" + page;
    for (const auto& r : resolved)
        if (!fs::is_regular_file(r.file))
            return "a component resolved to " + r.file.string() + ", which is no file" + page;
    return {};
}

// The controls of a designer as a save must keep them: type, name and index, in order.
std::string DesignerControls(host::Designer& designer) {
    std::string out;
    auto walk = designer.Controls()->NewEnum();
    while (auto control = walk->Next()) {
        auto props = control->GetProperties();
        out += Hex(control->ProgId()) + " " + Hex(props->Item("Name")->Value().ToString());
        auto index = props->Item("Index")->Value();
        // A control without an index gives `-`, which keeps it apart from one with index 0.
        out += index.IsEmpty() ? std::string(" -") : " " + index.ToString();
        out += "\n";
    }
    return out;
}

// The values have mixed types, so a property is also set to a type it may not take. Some strings,
// such as the one on two lines, may be accepted by the designer and refused only at the save.
const platform::Variant kDesignerValues[] = {
    platform::Variant(std::int32_t{120}),
    platform::Variant(std::int32_t{-1}),
    platform::Variant(true),
    platform::Variant("Next"),
    platform::Variant("a \"quoted\" one"),
    platform::Variant("two\r\nlines"),
    platform::Variant(std::int32_t{32768}),
    platform::Variant(8.25),
    platform::Variant("fpgPage"),
    platform::Variant(std::int32_t{3}),
    platform::Variant(""),
    platform::Variant("\x01"),
};
constexpr std::string_view kProgIds[] = {"VB.CommandButton", "VellumWizardControl.FolioPage",
                                         "VB.Label", "VB.Frame", "No.Such"};

void DesignerEdit(host::Designer& designer, Choices& choose, std::string& what) {
    auto controls = designer.Controls();
    // The controls are collected first, so the edit doesn't change the collection while it is
    // being walked.
    std::vector<platform::Ref<platform::VBControl>> all;
    auto walk = controls->NewEnum();
    while (auto control = walk->Next()) all.push_back(control);
    platform::Ref<platform::VBControl> target;
    if (!all.empty()) target = all[choose.Below(all.size())];
    // With no controls the bound is 1, so the draw can only be 0 and the edit is an Add. The other
    // cases use `target`, which is null then.
    switch (choose.Below(all.empty() ? 1 : 4)) {
        case 0: {
            std::string progId(choose.Pick(kProgIds));
            what = "Add(" + progId + ")";
            controls->Add(progId, target, choose.Below(2) == 0);
            return;
        }
        case 1:
            what = "Remove";
            controls->Remove(target);
            return;
        case 2: {
            auto props = target->GetProperties();
            auto count = props->Count();
            if (count <= 0) return;
            // ItemAt counts from 1, so Below's 0 to count - 1 is shifted to 1 to count.
            auto property = props->ItemAt(1 + static_cast<std::int32_t>(choose.Below(count)));
            const auto& value = choose.Pick(kDesignerValues);
            what = "set " + Hex(property->Name()) + " = " + Hex(value.ToString());
            property->SetValue(value);
            return;
        }
        default: {
            // Name and Index make up the identity that DesignerControls compares, so they get a
            // case of their own and don't depend on a lucky draw among all properties.
            const char* name = choose.Below(2) == 0 ? "Name" : "Index";
            const auto& value = choose.Pick(kDesignerValues);
            what = std::string("set ") + name + " = " + Hex(value.ToString());
            target->GetProperties()->Item(name)->SetValue(value);
            return;
        }
    }
}

std::string CheckDocument(std::string_view bytes) {
    // One path serves every input, so each call overwrites the file of the one before.
    const fs::path path = ProjectFolder() / "fuzz.frm";
    {
        // Binary mode keeps line ends as they are, and the inner block closes the stream, so
        // everything is on disk before Open reads it.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::unique_ptr<host::files::FormDocument> doc;
    try {
        doc = host::files::FormDocument::Open(path);
    } catch (const formfile::Error&) {
        return {};
    }
    // HasChanges and Diff compare the same pending bytes that Save compares.
    if (doc->Save()) return "saving a form without edits wrote it";
    // Reads the disk as well as the result of Save, so a write that Save doesn't report is found
    // too.
    if (formfile::ReadFileBytes(path) != bytes) return "saving without edits changed the file";

    Choices choose(bytes);
    auto& designer = *doc->GetDesigner();
    std::size_t edits = 1 + choose.Below(4);
    std::string done;
    for (std::size_t i = 0; i < edits; ++i) {
        std::string what = "edit";
        try {
            DesignerEdit(designer, choose, what);
            done += what + "; ";
        } catch (const platform::VbError&) {
            // A VbError is the designer's way to refuse, so the run goes on; formfile::Error is
            // not expected from an edit and ends the check as a failure.
            done += what + " (refused); ";
        }
    }
    // Taken from the live designer after the last edit and before the save, so it shows what the
    // user would see at that moment, refused edits included.
    const std::string expected = DesignerControls(designer);
    try {
        doc->Save();
    } catch (const formfile::Error& e) {
        // A state the file cannot hold (a value on two lines, which VB keeps in the .frx) is
        // refused at the save; the refusal must write nothing.
        if (formfile::ReadFileBytes(path) != bytes)
            return "after " + done + "a refused save (" + e.what() + ") changed the file";
        // A refused save leaves nothing new to reopen, so the check ends here as a pass.
        return {};
    }
    std::unique_ptr<host::files::FormDocument> again;
    try {
        again = host::files::FormDocument::Open(path);
    } catch (const formfile::Error& e) {
        return "after " + done + "the saved file is refused: " + e.what();
    }
    if (DesignerControls(*again->GetDesigner()) != expected)
        return "after " + done + "the saved file opens with other controls";
    // Opening a file that was just saved must not leave anything to save, or the form would look
    // edited without a user's change.
    if (again->HasChanges()) return "after " + done + "the saved file opens with changes";
    return {};
}

}  // namespace

std::string CheckFormFile(std::string_view bytes) {
    try {
        // A double-byte page reads a file differently only where a lead byte stands in what
        // the reader scans by character: names and values. One such page per input, chosen
        // by its length.
        constexpr CodePage kDoubleByte[] = {CodePage::Japanese, CodePage::ChineseSimplified,
                                            CodePage::Korean, CodePage::ChineseTraditional};
        // The length modulo 4 picks the page: 10 bytes give index 2, Korean. The bound has to
        // match the number of pages in the list.
        const CodePage doubleByte = kDoubleByte[bytes.size() % 4];
        bool again = false;
        std::string failure = CheckForm(bytes, CodePage::Windows1252, {doubleByte, &again});
        // `again` is set by the first pass. The second pass runs only if the first found no
        // failure and the page could change the reading.
        if (!failure.empty() || !again) return failure;
        return CheckForm(bytes, doubleByte);
    } catch (const std::exception& e) {
        return std::string("unexpected exception: ") + e.what();
    }
}

// The form errors that CheckDocument expects are handled there, so what arrives here is a failure.
// VbError has its own handler to report its number and description.
std::string CheckFormDocument(std::string_view bytes) {
    try {
        return CheckDocument(bytes);
    } catch (const platform::VbError& e) {
        return "unexpected VB error " + std::to_string(e.Number()) + ": " + e.Description();
    } catch (const std::exception& e) {
        return std::string("unexpected exception: ") + e.what();
    }
}

// Both pages run for every input, without the search for lead bytes that CheckFormFile makes
// first.
std::string CheckProjectFile(std::string_view bytes) {
    try {
        std::string failure = CheckProject(bytes, CodePage::Windows1252);
        if (!failure.empty()) return failure;
        return CheckProject(bytes, CodePage::Japanese);
    } catch (const std::exception& e) {
        return std::string("unexpected exception: ") + e.what();
    }
}

std::string CheckRegistryText(std::string_view bytes) {
    try {
        host::MemoryRegistry store;
        // The store gets one value before the load, so a refused text that clears the store or
        // leaves half its keys behind shows in the comparison; an empty store would hide the
        // clearing.
        store.SetValue("HKEY_CURRENT_USER\\Software\\Kept", "Value", {});
        const std::string old = store.ToText();
        try {
            store.LoadText(bytes, "fuzz.txt");
        } catch (const host::RegistryFileError&) {
            if (store.ToText() != old) return "a refused text changed the store";
            return {};
        }
        std::string text = store.ToText();
        host::MemoryRegistry again;
        try {
            again.LoadText(text, "written.txt");
        } catch (const host::RegistryFileError& e) {
            return std::string("the written store is refused: ") + e.what();
        }
        // The two written texts are compared, not the text and the input, so the input may be laid
        // out differently as long as writing settles after one round.
        if (again.ToText() != text) return "a written store reads back as another store";
        for (const auto& key : store.SubKeys(""))
            if (!store.KeyExists(key)) return "a listed key does not exist: " + Hex(key);
        return {};
    } catch (const platform::VbError& e) {
        return "unexpected VB error " + std::to_string(e.Number()) + ": " + e.Description();
    } catch (const std::exception& e) {
        return std::string("unexpected exception: ") + e.what();
    }
}

}  // namespace quire_fuzz
