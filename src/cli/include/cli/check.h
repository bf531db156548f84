#pragma once
// `quire check`: the wizards of every project and form file under some paths, checked for
// what a press would change behind the user's back (index gaps), what the navigator cannot
// work on (no page array, an ActivePage no page holds) and pages outside their wizard; files
// that do not read are named with the reader's error. Files are read and checked on a pool
// of threads; `--fix` closes gaps with the navigator's own compaction, one file at a time.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "formfile/text.h"
#include "host/files/form_document.h"

namespace cli {

/// One thing found on a wizard, or a file that does not read.
struct Finding {
    enum class Kind {
        Unreadable,       ///< the reader's or the designer's error
        IndexGap,         ///< the pages' indexes do not follow one another
        ActivePage,       ///< ActivePage holds an index no page holds
        PageControl,      ///< PageControl is empty, names no control, or no control array
        PageControlCase,  ///< PageControl matches its pages only in another letter case
        PageContainer,    ///< a page whose container is not its wizard
    };
    Kind kind = Kind::Unreadable;
    std::filesystem::path file;
    int line = 0;         ///< 1-based; 0 for the file as a whole
    std::string wizard;   ///< the wizard's name, bytes of the file; empty for Unreadable
    std::string message;  ///< for display: UTF-8, names decoded from the code page
};

/// The JSON name of a kind: "unreadable", "indexGap", "activePage", "pageControl",
/// "pageControlCase", "pageContainer".
std::string_view KindName(Finding::Kind kind);

/// A page's move in the compaction a press starts with.
struct Renumbering {
    std::string page;  ///< the page's name, bytes of the file
    std::int32_t from = 0;
    std::int32_t to = 0;
};

/// The wizards of one open form checked. renumbered, when given, gets for each wizard with
/// gaps (in file order, with its name) the moves of its pages.
std::vector<Finding> CheckForm(
    const host::files::FormDocument& form, formfile::CodePage codePage,
    std::vector<std::pair<std::string, std::vector<Renumbering>>>* renumbered = nullptr);

/// A form file to check and the code page it is read with.
struct CheckTarget {
    std::filesystem::path file;
    formfile::CodePage codePage = formfile::CodePage::Windows1252;
};

/// What a walk of the paths found: every form file once (a project's own forms with the
/// project's code page, the others with the default, in path order), the projects, and what
/// could not be read or found on the way.
struct CheckPlan {
    std::vector<CheckTarget> forms;
    std::size_t projects = 0;
    std::vector<Finding> unreadable;       ///< projects that do not read
    std::vector<formfile::Error> missing;  ///< components a project names that are not there
};

/// Walks the paths: a .vbp or form file (.frm .ctl .dob) given as such, or a folder searched
/// for them at every depth (names without case; hidden folders and folders reached through
/// links are passed over). CommandError(kExitUsage) for a path that is not there. The
/// projects are read on `jobs` threads (0: one per processor); progress is called now and
/// then, on the calling thread, with how many of the files found were looked at.
CheckPlan PlanCheck(const std::vector<std::filesystem::path>& paths,
                    formfile::CodePage defaultCodePage, unsigned jobs = 0,
                    const std::function<void(std::size_t done, std::size_t total)>& progress = {});

/// One form file read and checked.
struct FormCheck {
    std::vector<Finding> findings;
    std::size_t wizards = 0;
};

/// Reads and checks the forms on `jobs` threads (0: one per processor), in any order; the
/// results stand in the forms' order. progress is called now and then, on the calling thread,
/// with the number of forms done.
std::vector<FormCheck> CheckForms(const std::vector<CheckTarget>& forms, unsigned jobs,
                                  const std::function<void(std::size_t done)>& progress = {});

struct CheckOptions {
    std::vector<std::filesystem::path> paths;
    formfile::CodePage codePage = formfile::CodePage::Windows1252;
    bool json = false;
    bool fix = false;
    bool dryRun = false;
    unsigned jobs = 0;
};

/// Exit status: 0 nothing found (with --fix: nothing left once the gaps are closed), 1
/// something found, 2 a usage error.
int RunCheck(const CheckOptions& options, Io& io);

}  // namespace cli
