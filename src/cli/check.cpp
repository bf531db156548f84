/*
 * Finds faults in the wizards of VB6 forms and, on request, closes gaps in their page indexes by
 * pressing a button of the add-in's own navigator. RunCheck turns the given paths into a plan of
 * distinct files, checks the forms on a thread pool, then merges and sorts the findings so that
 * the output does not depend on how the threads ran. With --fix, the forms with gaps are opened
 * again one after another in a single environment, and a form is saved only when its presses and a
 * second check came out as expected. The result is printed as text or as one JSON object.
 */
#include "cli/check.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "cli/display.h"
#include "cli/host_run.h"
#include "formfile/project_file.h"
#include "host/ide/host_services.h"
#include "host/ide/ide.h"
#include "host/ide/registry_file.h"
#include "host/session/session.h"
#include "platform/error.h"

namespace cli {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using Kind = Finding::Kind;

// These words are the "kind" values of the JSON output, so changing one changes what its readers
// get. The switch has no default, which lets a compiler warn when a new Kind is not handled here;
// the return after it serves a value outside the enum.
std::string_view KindName(Kind kind) {
    switch (kind) {
        case Kind::Unreadable:
            return "unreadable";
        case Kind::IndexGap:
            return "indexGap";
        case Kind::ActivePage:
            return "activePage";
        case Kind::PageControl:
            return "pageControl";
        case Kind::PageControlCase:
            return "pageControlCase";
        case Kind::PageContainer:
            return "pageContainer";
    }
    return "unknown";
}

namespace {

// ---- One form -------------------------------------------------------------------------------

std::string Indexes(const std::vector<std::int32_t>& sorted) {
    // Runs as ranges: "0..3, 5, 9..10".
    std::string out;
    // Each pass takes one run: j walks on while the next index is exactly one higher, then i jumps
    // past the run. {1, 2, 5, 7} gives "1..2", "5" and "7", joined as "1..2, 5, 7". An equal
    // neighbour ends a run, so {3, 3} gives "3, 3", and an empty list gives an empty string.
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) ++j;
        out += (out.empty() ? "" : ", ") + std::to_string(sorted[i]);
        if (j > i) out += ".." + std::to_string(sorted[j]);
        i = j + 1;
    }
    return out;
}

// Writes a page as VB code names an element of a control array, for example fpgPage(5).
std::string Member(std::string_view name, std::int32_t index, formfile::CodePage codePage) {
    return DisplayText(name, codePage) + "(" + std::to_string(index) + ")";
}

// Checks the wizards of one form. It keeps a reference to the form and raw pointers to nodes of
// its designer, so the form must outlive the checker and its controls must not change during Run.
// One object serves one Run, which moves the findings out.
class FormChecker {
  public:
    FormChecker(const host::files::FormDocument& form, formfile::CodePage codePage,
                std::vector<std::pair<std::string, std::vector<Renumbering>>>* renumbered)
        : form_(form), codePage_(codePage), renumbered_(renumbered) {}

    // Collects first and checks afterwards: a wizard's pages can stand anywhere in the file, so
    // indexed_ has to be complete before CheckWizard searches it. The designer pointer is
    // dereferenced without a test, so the form must have one.
    std::vector<Finding> Run() {
        const auto& designer = *form_.GetDesigner();
        for (const auto* node = designer.FirstTopLevel(); node;
             node = host::Designer::NextInFileOrder(node)) {
            if (node->IsWizard()) wizards_.push_back(node);
            // Any control with an array index is kept, index 0 included; CheckWizard picks the
            // pages out by name.
            if (node->ArrayIndex()) indexed_.push_back(node);
        }
        for (const auto* wizard : wizards_) CheckWizard(*wizard);
        return std::move(findings_);
    }

  private:
    // Goes from the live control back to its block in the file by way of the source id. The result
    // 0 means that no line is known: the id is 0, does not fit the 32 bits FindControl takes, or
    // has no block. The text output then leaves the line out and the JSON has null.
    int LineOf(const host::ControlNode& node) const {
        const std::uint64_t id = node.SourceId();
        if (id == 0 || id > UINT32_MAX) return 0;
        const auto* block = form_.File().FindControl(static_cast<std::uint32_t>(id));
        return block ? form_.File().LineOf(*block) : 0;
    }

    // The line comes from one control and the name from the wizard, because a finding about a page
    // points at the page but belongs to its wizard. The wizard's name is stored undecoded, as the
    // JSON output decodes it itself, while the message is built as display text here.
    void Add(Kind kind, const host::ControlNode& at, const host::ControlNode& wizard,
             std::string message) {
        findings_.push_back({kind, form_.Path(), LineOf(at), wizard.ControlName(),
                             DisplayText(wizard.ControlName(), codePage_) + ": " + message});
    }

    // A wizard without pages gets exactly one finding and returns early, since everything after
    // that relies on at least one page being there (indexes.front() would be undefined on an empty
    // list). With pages, the remaining checks are independent, so one wizard can give several
    // findings.
    void CheckWizard(const host::ControlNode& wizard) {
        const std::string pageControl = host::StringPropertyOf(wizard, "PageControl");
        // The pages as the navigator and the wizard control find them: by name without case.
        std::vector<const host::ControlNode*> pages;
        for (const auto* node : indexed_)
            if (platform::EqualsNoCase(node->ControlName(), pageControl)) pages.push_back(node);
        if (pageControl.empty() || pages.empty()) {
            std::string what = "PageControl is empty";
            if (!pageControl.empty()) {
                // Separates a name that no control has from one that belongs to a control without
                // an index. No indexed control matched, so a match found here is a control outside
                // any array.
                bool named = false;
                ForEachNode([&](const host::ControlNode& node) {
                    named = named || platform::EqualsNoCase(node.ControlName(), pageControl);
                });
                what = "PageControl \"" + DisplayText(pageControl, codePage_) + "\" names " +
                       (named ? "no control array" : "no control");
            }
            Add(Kind::PageControl, wizard, wizard, what + ": the navigator finds no pages");
            return;
        }
        // The steps below depend on this order: target indexes are counted by position, Indexes
        // expects a sorted list, and so does binary_search. Being stable, the sort leaves pages
        // with equal indexes in file order.
        std::stable_sort(pages.begin(), pages.end(), [](const auto* a, const auto* b) {
            return *a->ArrayIndex() < *b->ArrayIndex();
        });

        // The pages already match without regard to case; this is the exact comparison. One
        // finding per wizard is enough, so the loop stops at the first page spelled differently.
        for (const auto* page : pages)
            if (page->ControlName() != pageControl) {
                Add(Kind::PageControlCase, wizard, wizard,
                    "PageControl \"" + DisplayText(pageControl, codePage_) +
                        "\" matches its pages " + DisplayText(page->ControlName(), codePage_) +
                        " only in another case");
                break;
            }

        std::vector<std::int32_t> indexes;
        for (const auto* page : pages) indexes.push_back(*page->ArrayIndex());

        // The compaction keeps the lowest index and closes every gap above it, in order.
        std::vector<Renumbering> moves;
        // The finding points at the line of the first page that has to move, not at the wizard.
        const host::ControlNode* firstMoved = nullptr;
        // Pages 1, 2, 5 and 7 get the targets 1, 2, 3 and 4, so the moves are 5 to 3 and 7 to 4.
        // The numbering starts at the lowest index present, so pages 1 and 2 alone are no gap
        // although there is no page 0.
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const std::int32_t to = indexes.front() + static_cast<std::int32_t>(i);
            if (indexes[i] == to) continue;
            if (!firstMoved) firstMoved = pages[i];
            moves.push_back({pages[i]->ControlName(), indexes[i], to});
        }
        if (!moves.empty()) {
            std::string text =
                "index gap: pages " + Indexes(indexes) + "; the first press renumbers ";
            for (std::size_t i = 0; i < moves.size(); ++i)
                text += (i ? ", " : "") + Member(moves[i].page, moves[i].from, codePage_) + " to " +
                        std::to_string(moves[i].to);
            Add(Kind::IndexGap, *firstMoved, wizard, std::move(text));
            // This has to stay after the text is built, because it empties moves. The pointer is
            // null when the caller wants the findings only.
            if (renumbered_) renumbered_->emplace_back(wizard.ControlName(), std::move(moves));
        }

        // A wizard without a stored ActivePage is not checked at all.
        if (const auto active = host::LongPropertyOf(wizard, "ActivePage"))
            if (!std::binary_search(indexes.begin(), indexes.end(), *active))
                Add(Kind::ActivePage, wizard, wizard,
                    "ActivePage " + std::to_string(*active) + " is held by no page (pages " +
                        Indexes(indexes) + ")");

        for (const auto* page : pages) {
            // A page whose parent is null sits directly on the form. Only the direct parent
            // counts: a page inside a frame that is itself inside the wizard is reported as well.
            const auto* container = page->Parent();
            if (container == &wizard) continue;
            Add(Kind::PageContainer, *page, wizard,
                "page " + Member(page->ControlName(), *page->ArrayIndex(), codePage_) + " lies " +
                    (container ? "in " + DisplayText(container->ControlName(), codePage_)
                               : std::string("on the form itself")) +
                    ", not in its wizard");
        }
    }

    template <typename Visit>
    void ForEachNode(const Visit& visit) const {
        for (const auto* node = form_.GetDesigner()->FirstTopLevel(); node;
             node = host::Designer::NextInFileOrder(node))
            visit(*node);
    }

    const host::files::FormDocument& form_;
    formfile::CodePage codePage_;
    // Belongs to the caller and may be null; it receives one entry for each wizard that has a gap.
    std::vector<std::pair<std::string, std::vector<Renumbering>>>* renumbered_;
    // Both lists are filled by Run in file order and point to nodes the designer owns.
    std::vector<const host::ControlNode*> wizards_;
    std::vector<const host::ControlNode*> indexed_;
    std::vector<Finding> findings_;
};

// What reading one form gives: the part that goes into the report, and the moves by wizard name,
// which only the --fix path uses.
struct FormResult {
    FormCheck check;
    std::vector<std::pair<std::string, std::vector<Renumbering>>> gaps;
};

// Turns a failure to read into a finding, so that one bad form does not stop the rest. It runs on
// pool threads, where an exception that got out would end the process.
FormResult CheckOne(const CheckTarget& target) {
    FormResult result;
    auto unreadable = [&](int line, std::string message) {
        result.check.findings.push_back(
            {Kind::Unreadable, target.file, line, {}, "does not read: " + std::move(message)});
    };
    try {
        host::files::OpenOptions options;
        options.codePage = target.codePage;
        auto form = host::files::FormDocument::Open(target.file, options);
        result.check.wizards = host::WizardControlsOf(*form->GetDesigner()).size();
        // Assigned last, so a form that fails on the way here has its "does not read" finding and
        // no others.
        result.check.findings = CheckForm(*form, target.codePage, &result.gaps);
    } catch (const formfile::Error& e) {
        // Only this kind of error knows a line. The two handlers below pass 0, which the output
        // treats as no line.
        unreadable(e.LineNumber(), DisplayText(e.Message(), target.codePage));
    } catch (const platform::VbError& e) {
        unreadable(0, host::DescribeError(e));
    } catch (const std::exception& e) {
        unreadable(0, e.what());
    }
    return result;
}

// ---- The walk -------------------------------------------------------------------------------

std::string Lower(std::string text) {
    // Changes ASCII letters only and ignores the locale: 'A' is 65 and becomes 97. Bytes above 127
    // stay as they are, so a name in UTF-8 keeps its other characters whole.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return text;
}

// Expects the extension already in lower case. The list leaves out .pag: such a file is taken when
// it is named directly or belongs to a project, but the folder walk does not collect it.
bool IsFormExtension(const std::string& ext) {
    return ext == ".frm" || ext == ".ctl" || ext == ".dob";
}

// The other components of a project, such as plain code modules, have no controls to check and are
// passed over.
bool HoldsDesigner(formfile::ComponentKind kind) {
    return kind == formfile::ComponentKind::Form || kind == formfile::ComponentKind::UserControl ||
           kind == formfile::ComponentKind::UserDocument ||
           kind == formfile::ComponentKind::PropertyPage;
}

// Gives different spellings of one file, such as ./a.frm, a.frm or a symbolic link to it, the same
// key, so that PlanCheck can drop duplicates. If the file system cannot resolve the path, a purely
// textual clean-up takes its place, which does not see through links.
fs::path Identity(const fs::path& path) {
    std::error_code ec;
    auto canonical = fs::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : canonical;
}

// Calls work(i) for every i below count on `jobs` threads (0: one per processor). With a
// progress function the calling thread reports the number done every 100 ms instead of
// working.
void ParallelFor(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& work,
                 const std::function<void(std::size_t)>& progress) {
    // hardware_concurrency may return 0 when the number is not known; max keeps at least one
    // thread.
    if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());
    // No more threads than items: 3 items with 8 jobs use 3 threads. The inner max keeps one job
    // for an empty list, so jobs does not become 0.
    jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, std::max<std::size_t>(1, count)));
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::mutex mutex;
    std::condition_variable finished;
    auto run = [&] {
        // fetch_add hands each index to exactly one thread, so the work is shared out without a
        // lock, and a slow item holds up only its own thread. An exception leaving work on a pool
        // thread would end the process through std::terminate.
        for (std::size_t i; (i = next.fetch_add(1)) < count;) {
            work(i);
            // Only the thread that finishes the last item notifies. It takes the mutex first so
            // that the notification cannot fall between the waiting thread's test of done and its
            // going to sleep.
            if (done.fetch_add(1) + 1 == count) {
                const std::lock_guard lock(mutex);
                finished.notify_all();
            }
        }
    };
    std::vector<std::thread> pool;
    // Without a progress function the calling thread is one of the workers, so one thread fewer is
    // started: 4 jobs mean 3 pool threads and the caller. With one, all 4 are pool threads.
    for (unsigned i = progress ? 0 : 1; i < jobs; ++i) pool.emplace_back(run);
    if (progress) {
        std::unique_lock lock(mutex);
        // wait_for returns false when the 100 ms run out with items still open, which is when the
        // body reports. With nothing to do the predicate holds at once and the loop body does not
        // run. Progress is called with the mutex held, so the last worker may wait briefly for it.
        while (!finished.wait_for(lock, std::chrono::milliseconds(100),
                                  [&] { return done.load() == count; }))
            progress(done.load());
    } else {
        run();
    }
    // The joins also keep the mutex, the condition variable and the counters alive until the last
    // worker has let go of them.
    for (auto& thread : pool) thread.join();
    if (progress) progress(count);
}

}  // namespace

// Works on a form that is already open and sees its present state, which is why FixSession::Fix
// can call it again to look at a form it has just changed.
std::vector<Finding> CheckForm(
    const host::files::FormDocument& form, formfile::CodePage codePage,
    std::vector<std::pair<std::string, std::vector<Renumbering>>>* renumbered) {
    return FormChecker(form, codePage, renumbered).Run();
}

// Works in three steps: sort the paths into projects and forms, read the projects and resolve
// identities on the pool, then merge in list order. A bad path throws in the first step, before
// any thread starts. Forms named by a project come before forms found on their own.
CheckPlan PlanCheck(const std::vector<fs::path>& paths, formfile::CodePage defaultCodePage,
                    unsigned jobs, const std::function<void(std::size_t, std::size_t)>& progress) {
    std::vector<fs::path> projects, forms;
    for (const auto& path : paths) {
        std::error_code ec;
        const auto status = fs::status(path, ec);
        if (!fs::exists(status))
            throw CommandError(kExitUsage, path.string(), 0, "no such file or folder");
        if (!fs::is_directory(status)) {
            const std::string ext = Lower(path.extension().string());
            if (ext == ".vbp")
                projects.push_back(path);
            else if (IsFormExtension(ext) || ext == ".pag")
                forms.push_back(path);
            else
                throw CommandError(kExitUsage, path.string(), 0,
                                   "not a project or form file (.vbp .frm .ctl .dob)");
            continue;
        }
        std::vector<fs::path> found;
        // With an error code in place of exceptions, a folder that cannot be opened and a walk
        // that breaks off both end the loop and are reported by the test after it. Subfolders
        // without read permission are skipped silently.
        fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied,
                                            ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const auto& entry = *it;
            const std::string name = entry.path().filename().string();
            std::error_code typeError;
            if (entry.is_directory(typeError)) {
                // Version control's own folders and the like, and links that may loop.
                if (name.starts_with('.') || entry.is_symlink(typeError))
                    it.disable_recursion_pending();
                continue;
            }
            if (!entry.is_regular_file(typeError)) continue;
            const std::string ext = Lower(entry.path().extension().string());
            if (ext == ".vbp" || IsFormExtension(ext)) found.push_back(entry.path());
        }
        if (ec) throw CommandError(kExitUsage, path.string(), 0, ec.message());
        // The order in which a directory lists its entries is not specified; sorting makes the
        // plan repeatable.
        std::sort(found.begin(), found.end());
        for (auto& file : found)
            (Lower(file.extension().string()) == ".vbp" ? projects : forms).push_back(file);
    }

    // The projects' files and every file's identity are read on the pool; what they give is
    // then taken in order, so that the plan is the same however the threads ran.
    struct ProjectRead {
        fs::path identity;
        std::vector<std::pair<fs::path, fs::path>> forms;  // file, identity
        std::vector<formfile::Error> missing;
        std::optional<Finding> unreadable;
    };
    // Each work item writes only its own slot in these two vectors, and neither is resized while
    // the threads run, so no lock is needed.
    std::vector<ProjectRead> read(projects.size());
    std::vector<fs::path> formIdentities(forms.size());
    // The project's forms are read as the project reads them: under its code page, which also
    // finds a file name written in it.
    const formfile::CodePage codePage = defaultCodePage;
    ParallelFor(
        projects.size() + forms.size(), jobs,
        [&](std::size_t i) {
            // One index range covers both lists, projects first. With 2 projects and 3 forms, i
            // runs from 0 to 4 and i = 3 is the form at position 1.
            if (i >= projects.size()) {
                formIdentities[i - projects.size()] = Identity(forms[i - projects.size()]);
                return;
            }
            const fs::path& project = projects[i];
            ProjectRead& out = read[i];
            out.identity = Identity(project);
            try {
                const auto file = formfile::ProjectFile::Read(project, codePage);
                // A bare name such as Wizard.vbp has no parent path; its components are then
                // looked up from the current folder.
                const fs::path folder =
                    project.has_parent_path() ? project.parent_path() : fs::path(".");
                for (const auto& component : file.ResolveComponents(folder, out.missing))
                    if (HoldsDesigner(component.component.kind))
                        out.forms.emplace_back(component.file, Identity(component.file));
            } catch (const formfile::Error& e) {
                // Kept in the slot instead of being thrown, as an exception must not leave a pool
                // thread; the merge below moves it into the plan.
                out.unreadable = Finding{Kind::Unreadable,
                                         project,
                                         e.LineNumber(),
                                         {},
                                         "does not read: " + DisplayText(e.Message(), codePage)};
            }
        },
        progress ? std::function<void(std::size_t)>(
                       [&](std::size_t done) { progress(done, projects.size() + forms.size()); })
                 : std::function<void(std::size_t)>());

    CheckPlan plan;
    // One set for projects and forms alike. A form that is named by a project and also found in a
    // folder is taken once, at the place its project gives it.
    std::set<fs::path> taken;
    auto add = [&](const fs::path& file, const fs::path& identity, formfile::CodePage page) {
        if (taken.insert(identity).second) plan.forms.push_back({file, page});
    };
    for (auto& project : read) {
        // A project given twice is skipped the second time together with its warnings. One that
        // could not be read still counts in plan.projects and brings its finding along.
        if (!taken.insert(project.identity).second) continue;
        ++plan.projects;
        if (project.unreadable) plan.unreadable.push_back(std::move(*project.unreadable));
        for (auto& missing : project.missing) plan.missing.push_back(std::move(missing));
        for (const auto& [file, identity] : project.forms) add(file, identity, codePage);
    }
    for (std::size_t i = 0; i < forms.size(); ++i)
        add(forms[i], formIdentities[i], defaultCodePage);
    return plan;
}

// results[i] belongs to forms[i], and RunCheck relies on that to get from a finding back to its
// target. The moves are dropped here and computed again for the forms that --fix works on.
std::vector<FormCheck> CheckForms(const std::vector<CheckTarget>& forms, unsigned jobs,
                                  const std::function<void(std::size_t)>& progress) {
    std::vector<FormCheck> results(forms.size());
    ParallelFor(
        forms.size(), jobs, [&](std::size_t i) { results[i] = CheckOne(forms[i]).check; },
        progress);
    return results;
}

// ---- --fix ----------------------------------------------------------------------------------

namespace {

// The index of the navigator's "delete" button, counted from 0.
constexpr int kDeleteButton = 6;

// One form on its way through --fix. An empty error is what marks success: RunCheck counts the
// form's gaps as closed on that alone, so every failing path has to set it.
struct FormFix {
    CheckTarget target;
    std::vector<std::pair<std::string, std::vector<Renumbering>>> wizards;
    std::string diff;
    bool saved = false;
    std::string error;  ///< why it was not fixed; empty when it was
};

// One environment for every form a run fixes, with the add-in connected once, as the IDE
// keeps one connection while projects come and go. Each form is opened as a project of its
// own, selected so that the add-in's tracking hands its wizard to the navigator, and removed
// again when it is done.
class FixSession {
  public:
    // Queues one No for each press to come, one press per wizard over all forms. The null prompter
    // means that no box is put to the user.
    explicit FixSession(std::size_t presses)
        : messageBox_(std::deque<bool>(presses, false), nullptr),
          services_(host::RegistryFile::DefaultPath(), &messageBox_) {
        try {
            host::ConnectNavigator(ide_, platform::kConnectCommandLine);
            // A box shown while connecting is taken as the report of a failure, so the run ends
            // here, before any form has been opened. The last box gives the text.
            if (!messageBox_.Shown().empty())
                throw CommandError(kExitUsage,
                                   "the add-in " + std::string(kAddInProgId) +
                                       " failed to connect: " + messageBox_.Shown().back().text);
            window_ = host::RequireNavigatorWindow(ide_);
        } catch (const host::SessionError& e) {
            throw CommandError(kExitUsage, e);
        }
    }
    ~FixSession() { ide_.Shutdown(); }
    FixSession(const FixSession&) = delete;
    FixSession& operator=(const FixSession&) = delete;

    // Closes the gaps of each wizard with one press of "Delete Page" answered No: the press
    // compacts the page indexes, ActivePage following its page, and the command then asks
    // and does nothing. Unlike a navigation press it writes no other ActivePage, wherever the
    // shown page stands and whether or not a page holds it.
    void Fix(FormFix& fix, bool dryRun) {
        // The project leaves the environment when the form is done, however it ends.
        host::Session session(ide_);
        session.Open(OpenProject(fix.target.file, fix.target.codePage), fix.target.codePage);
        auto& form = *session.Document().Components().front().form;
        const auto& designer = form.GetDesigner();
        // Selecting and focusing come before the document is fetched, since the selection is what
        // leads the add-in to this form's wizard.
        session.Select(0);
        window_->Focus();
        const auto navigator = window_->Document();
        for (const auto& [name, moves] : fix.wizards) {
            const std::string shown = DisplayText(name, fix.target.codePage);
            // A form can hold several wizards, so the navigator is given each one by name before
            // its press.
            host::HandWizard(*navigator, *designer, name, fix.target.codePage);
            // The list of boxes grows over the whole run and the log over all presses on this
            // form. These two marks limit the checks below to what this one press added.
            const std::size_t boxesBefore = messageBox_.Shown().size();
            const std::size_t logBefore = designer->Log().size();
            navigator->Click("cmdNav", kDeleteButton);
            const auto& boxes = messageBox_.Shown();
            for (auto box = boxes.begin() + static_cast<std::ptrdiff_t>(boxesBefore);
                 box != boxes.end(); ++box) {
                if (auto error = ErrorReportOf(*box)) {
                    fix.error = shown + ": the press ended in error " +
                                std::to_string(error->number) + ": " +
                                DisplayText(error->description, formfile::CodePage::Windows1252);
                    return;
                }
                // The promise that no page is deleted rests on the No, so any other result stops
                // this form before it is saved.
                if (box->result != platform::vbNo) {
                    fix.error = shown + ": a box of the navigator was not answered No";
                    return;
                }
            }
            // Only the pages' indexes and the wizard's ActivePage may have been written.
            const auto& log = designer->Log();
            for (std::size_t k = logBefore; k < log.size(); ++k) {
                const auto& entry = log[k];
                // Anything else in the log, such as a refused write, an added or removed control,
                // or the ActivePage of another wizard, ends the work on this form. Returning here
                // leaves the file untouched, because Save comes only at the end.
                const bool allowed = entry.kind == host::LogEntry::Kind::Write &&
                                     ((entry.property == "Index" && entry.index >= 0) ||
                                      (entry.property == "ActivePage" && entry.control == name));
                if (!allowed) {
                    fix.error = shown + ": the compaction did more than renumber the pages (" +
                                DisplayText(entry.control, fix.target.codePage) + "." +
                                DisplayText(entry.property, fix.target.codePage) + ")";
                    return;
                }
            }
        }
        // Checks the changed form in memory before anything is written. Only a remaining gap
        // counts as failure; other findings were there before and are not what the press is meant
        // to cure.
        for (const auto& finding : CheckForm(form, fix.target.codePage))
            if (finding.kind == Kind::IndexGap) {
                fix.error = EscapeControls(finding.message) + ", left after the compaction";
                return;
            }
        if (dryRun)
            fix.diff = form.Diff(PathText(fix.target.file));
        else
            fix.saved = form.Save();
    }

  private:
    // services_ is given the address of messageBox_, so messageBox_ has to be declared first:
    // members are built in this order and destroyed in reverse.
    CommandLineMessageBox messageBox_;
    host::HostServices services_;
    host::Ide ide_;
    platform::Ref<host::IdeWindow> window_;
};

// Gives "file:line", or the file alone when the line is 0.
std::string Where(const Finding& finding) {
    std::string out = PathDisplay(finding.file);
    if (finding.line > 0) out += ":" + std::to_string(finding.line);
    return out;
}

// With the library's default handler a byte that is not valid UTF-8 would throw; replace prints
// U+FFFD in its place.
std::string Dump(const json& value) {
    return value.dump(2, ' ', false, json::error_handler_t::replace);
}

// A line on the terminal that the next one overwrites.
class Progress {
  public:
    Progress(std::ostream& err, bool enabled)
        : err_(err), enabled_(enabled), start_(Clock::now()) {}
    bool Enabled() const noexcept { return enabled_; }
    // "reading 120 of 4860 files"
    void Update(const char* verb, std::size_t done, std::size_t total, const char* noun) {
        // Only a run that takes a while shows it.
        if (!enabled_ || Clock::now() - start_ < std::chrono::milliseconds(300)) return;
        // Goes back to the start of the line and erases it, so that a shorter text leaves nothing
        // of a longer one. Without a newline the stream has to be flushed for the text to appear.
        err_ << "\r\x1b[K" << verb << " " << done << " of " << total << " " << noun << std::flush;
        shown_ = true;
    }
    // To be called before other text goes to the same terminal, which would otherwise continue on
    // the status line. It writes nothing if no status was shown.
    void Clear() {
        if (shown_) err_ << "\r\x1b[K" << std::flush;
        shown_ = false;
    }

  private:
    using Clock = std::chrono::steady_clock;
    std::ostream& err_;
    bool enabled_;
    Clock::time_point start_;
    bool shown_ = false;
};

}  // namespace

int RunCheck(const CheckOptions& options, Io& io) {
    if (options.dryRun && !options.fix) throw CommandError(kExitUsage, "--dry-run goes with --fix");
    if (options.paths.empty()) throw CommandError(kExitUsage, "no PATH to check");
    Progress progress(io.err, io.errTerminal);
    using Report = std::function<void(std::size_t, std::size_t)>;
    // An empty Report does more than keep quiet: ParallelFor then lets the calling thread work as
    // well.
    CheckPlan plan = PlanCheck(options.paths, options.codePage, options.jobs,
                               progress.Enabled() ? Report([&](std::size_t done, std::size_t all) {
                                   progress.Update("reading", done, all, "files");
                               })
                                                  : Report());
    progress.Clear();
    for (const auto& warning : plan.missing) {
        std::string where = PathDisplay(warning.File());
        if (warning.LineNumber() > 0) where += ":" + std::to_string(warning.LineNumber());
        io.err << "quire: " << where
               << ": warning: " << DisplayText(warning.Message(), options.codePage) << "\n";
    }
    const std::vector<FormCheck> results =
        CheckForms(plan.forms, options.jobs,
                   progress.Enabled() ? std::function<void(std::size_t)>([&](std::size_t done) {
                       progress.Update("checking", done, plan.forms.size(), "forms");
                   })
                                      : std::function<void(std::size_t)>());
    progress.Clear();

    // Starts with the projects that could not be read; the findings of the forms follow in plan
    // order.
    std::vector<Finding> findings = plan.unreadable;
    std::size_t wizards = 0;
    std::vector<std::size_t> withGaps;
    for (std::size_t i = 0; i < results.size(); ++i) {
        wizards += results[i].wizards;
        bool gap = false;
        for (const auto& finding : results[i].findings) {
            gap = gap || finding.kind == Kind::IndexGap;
            findings.push_back(finding);
        }
        if (gap) withGaps.push_back(i);
    }
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        return std::tie(a.file, a.line) < std::tie(b.file, b.line);
    });
    std::set<fs::path> filesWith;
    for (const auto& finding : findings) filesWith.insert(finding.file);

    std::vector<FormFix> fixes;
    if (options.fix) {
        std::size_t presses = 0;
        for (std::size_t i : withGaps) {
            FormFix fix;
            fix.target = plan.forms[i];
            // Read again here for the moves: the pool keeps no designers.
            fix.wizards = CheckOne(fix.target).gaps;
            presses += fix.wizards.size();
            // A form that gives no moves on this second reading gets no entry, and its gap
            // therefore stays among the problems left.
            if (!fix.wizards.empty()) fixes.push_back(std::move(fix));
        }
        // The add-in is loaded only when there is something to fix. A failure to connect is not
        // caught here and ends the command before any form is written.
        std::optional<FixSession> session;
        if (!fixes.empty()) session.emplace(presses);
        for (auto& fix : fixes) {
            // An error belongs to the one form it happened in; the loop goes on, and forms already
            // saved stay saved.
            try {
                session->Fix(fix, options.dryRun);
            } catch (const CommandError& e) {
                fix.error = e.Message();
            } catch (const host::SessionError& e) {
                fix.error = EscapeControls(e.Message());
            } catch (const formfile::Error& e) {
                fix.error = ErrorText(e, fix.target.codePage);
            } catch (const platform::VbError& e) {
                fix.error = host::DescribeError(e);
            }
        }
    }
    // What is left: everything but the gaps that were closed (or, in a dry run, would be).
    std::size_t left = 0;
    for (const auto& finding : findings) {
        bool closed = false;
        // Only gaps can be closed. A form with a gap and a wrong container, fixed without error,
        // still leaves 1 problem.
        if (finding.kind == Kind::IndexGap)
            for (const auto& fix : fixes)
                closed = closed || (fix.error.empty() && fix.target.file == finding.file);
        if (!closed) ++left;
    }
    // After a real fix the status depends on what is left. A dry run has changed nothing, so there
    // any finding means failure, even a gap that could be closed.
    const bool clean = options.fix && !options.dryRun ? left == 0 : findings.empty();

    if (options.json) {
        // Missing values are written as null and not left out, so each finding has the same keys.
        // The message goes in unescaped, as the library escapes control characters on output.
        json list = json::array();
        for (const auto& finding : findings)
            list.push_back({{"file", FileSystemName(PathText(finding.file))},
                            {"line", finding.line > 0 ? json(finding.line) : json(nullptr)},
                            {"wizard", finding.wizard.empty()
                                           ? json(nullptr)
                                           : json(DecodeText(finding.wizard, options.codePage))},
                            {"kind", KindName(finding.kind)},
                            {"message", finding.message}});
        json out = {{"files", plan.forms.size() + plan.projects},
                    {"forms", plan.forms.size()},
                    {"projects", plan.projects},
                    {"wizards", wizards},
                    {"findings", std::move(list)}};
        // The "fixes" key is there whenever --fix was given, with an empty list if no form needed
        // it.
        if (options.fix) {
            json fixed = json::array();
            for (const auto& fix : fixes) {
                json moved = json::array();
                for (const auto& [wizard, moves] : fix.wizards)
                    for (const auto& move : moves)
                        moved.push_back({{"wizard", DecodeText(wizard, fix.target.codePage)},
                                         {"page", DecodeText(move.page, fix.target.codePage)},
                                         {"from", move.from},
                                         {"to", move.to}});
                json entry = {{"file", FileSystemName(PathText(fix.target.file))},
                              {"renumbered", std::move(moved)},
                              {"saved", fix.saved},
                              {"error", fix.error.empty() ? json(nullptr) : json(fix.error)}};
                if (options.dryRun) entry["diff"] = DecodeDiff(fix.diff, fix.target.codePage);
                fixed.push_back(std::move(entry));
            }
            out["fixes"] = std::move(fixed);
        }
        io.out << Dump(out) << "\n";
        return clean ? kExitOk : kExitErrorReport;
    }

    for (const auto& finding : findings)
        io.out << Where(finding) << ": " << EscapeControls(finding.message) << "\n";
    for (const auto& fix : fixes) {
        if (!fix.error.empty()) {
            io.out << "not fixed " << PathDisplay(fix.target.file) << ": "
                   << EscapeControls(fix.error) << "\n";
            continue;
        }
        // A form with no error that Save reports as not saved prints nothing here.
        if (options.dryRun)
            io.out << EscapeControls(DecodeDiff(fix.diff, fix.target.codePage), true);
        else if (fix.saved)
            io.out << "fixed " << PathDisplay(fix.target.file) << "\n";
    }
    const std::size_t files = plan.forms.size() + plan.projects;
    // Gives "1 file" but "0 files" and "2 files", so a summary reads "3 files, 2 wizards: 1
    // problem in 1 file".
    auto count = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string summary =
        count(files, "file", "files") + ", " + count(wizards, "wizard", "wizards") + ": " +
        (findings.empty() ? "nothing found"
                          : count(findings.size(), "problem", "problems") + " in " +
                                count(filesWith.size(), "file", "files"));
    if (options.fix) {
        // Counts files, whereas left counts single findings, so the two numbers in the summary do
        // not add up to the total.
        std::size_t closed = 0;
        for (const auto& fix : fixes) closed += fix.error.empty() ? 1 : 0;
        summary += options.dryRun ? "; dry run: gaps would be closed in " +
                                        count(closed, "file", "files") + ", nothing written"
                                  : "; gaps closed in " + count(closed, "file", "files") + ", " +
                                        count(left, "problem", "problems") + " left";
    }
    io.out << summary << "\n";
    return clean ? kExitOk : kExitErrorReport;
}

}  // namespace cli
