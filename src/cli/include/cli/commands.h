#pragma once
// The `quire` command: argument parsing and the four subcommands. Everything the executable
// does goes through Run, so that tests can drive it with their own streams.
#include <deque>
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "formfile/text.h"
#include "host/ide/os_paths.h"

namespace cli {

/// The streams of one run. terminal says whether in is an interactive terminal (then
/// message boxes without an --answer are asked there); terminalFd is its descriptor, for
/// the shell's one-key input (-1: read in as lines).
struct Io {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool terminal = false;
    int terminalFd = -1;
    /// Whether err is a terminal: long runs show their progress there.
    bool errTerminal = false;
};

/// Parses the arguments and runs the subcommand. Returns the exit status: 0 done, 1 a press
/// ended in the navigator's error report (nothing written), 2 a usage, file or set-up error
/// (the message names the file and line). With --json, errors are printed on out as
/// `{"error": {"file", "line", "message"}}` (file and line null where there is none).
int Run(int argc, const char* const* argv, Io& io);

struct PressOptions {
    std::filesystem::path file;
    std::vector<int> buttons;
    std::deque<bool> answers;
    bool trace = false;
    bool list = false;  ///< the whole listing after the report of what changed
    bool json = false;
    bool dryRun = false;
    std::optional<std::string> component;
    std::optional<std::string> wizard;
    formfile::CodePage codePage = formfile::CodePage::Windows1252;
};

/// wizardsOnly: only the components that hold a wizard.
int RunShow(const std::filesystem::path& file, bool json, bool wizardsOnly,
            formfile::CodePage codePage, Io& io);
int RunPress(const PressOptions& options, Io& io);
int RunShell(const std::filesystem::path& file, const std::optional<std::string>& component,
             const std::optional<std::string>& wizard, formfile::CodePage codePage, Io& io);
struct AddinOptions {
    std::string action;                  ///< "register", "unregister", "list" or "export-reg"
    bool json = false;                   ///< list: one JSON object
    std::filesystem::path file;          ///< export-reg: the .reg file to write
    std::optional<std::string> dllPath;  ///< export-reg: the DLL's path on Windows
};
int RunAddin(const AddinOptions& options, Io& io);
/// What --version prints: the version, and the add-in module that `press` would load (the
/// one registered in the store, else the one installed with quire) and where it was found.
std::string VersionText();

/// The folder of the running executable, where the add-in module is installed beside it.
using host::ExecutableDirectory;

}  // namespace cli
