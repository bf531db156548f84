#pragma once
// Runs the real `quire` executable as a child process: with its own environment, its output
// captured, optionally held at a start gate (so that several start at the same moment),
// changed in the child before exec (resource limits), or killed part way.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include <vector>
#include "support/temp_files.h"

namespace reliability {

namespace fs = std::filesystem;

inline fs::path QuireExe() {
    return fs::path(QUIRE_BIN_DIR) / "quire";
}

using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteAll;

struct RunResult {
    int status = -1;  ///< the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

struct RunOptions {
    std::vector<std::string> env;  ///< NAME=VALUE added to (or replacing in) the environment
    fs::path cwd;
    std::function<void()> inChild;  ///< runs in the child just before exec
    int gate = -1;                  ///< a pipe's read end: the child waits for it to close
};

/// Runs in `folder` with its own registry store there, plus the given environment.
inline RunOptions InFolder(const fs::path& folder, std::vector<std::string> env = {}) {
    RunOptions options;
    env.push_back("QUIRE_REGISTRY=" + (folder / "registry.txt").string());
    options.env = std::move(env);
    options.cwd = folder;
    return options;
}

/// One `quire` child. Output goes to files in `scratch`, read back by Wait.
class QuireProcess {
  public:
    QuireProcess(const std::vector<std::string>& args, const RunOptions& options,
                 const fs::path& scratch) {
        static int serial = 0;
        ++serial;
        outPath_ = scratch / (".out" + std::to_string(::getpid()) + "-" + std::to_string(serial));
        errPath_ = scratch / (".err" + std::to_string(::getpid()) + "-" + std::to_string(serial));
        std::vector<std::string> argv{QuireExe().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_ = ::fork();
        if (pid_ == 0) Child(argv, options);
    }
    QuireProcess(const QuireProcess&) = delete;
    QuireProcess& operator=(const QuireProcess&) = delete;
    ~QuireProcess() {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
    }

    pid_t Pid() const { return pid_; }
    void Kill() { ::kill(pid_, SIGKILL); }

    RunResult Wait() {
        RunResult result;
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        waited_ = true;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = ReadBytes(outPath_);
        result.err = ReadBytes(errPath_);
        std::error_code ec;
        fs::remove(outPath_, ec);
        fs::remove(errPath_, ec);
        return result;
    }

  private:
    [[noreturn]] void Child(const std::vector<std::string>& argv, const RunOptions& options) {
        // Nothing of the parent's stays open here but the gate: another child's copy of the
        // gate's write end would keep it shut.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != options.gate) ::close(fd);
        if (options.gate >= 0) {
            char c;
            while (::read(options.gate, &c, 1) < 0 && errno == EINTR) {
            }
        }
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(127);
        for (const auto& entry : options.env) {
            auto eq = entry.find('=');
            ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
        }
        if (options.inChild) options.inChild();
        std::vector<char*> raw;
        for (const auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
        raw.push_back(nullptr);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }

    pid_t pid_ = -1;
    bool waited_ = false;
    fs::path outPath_;
    fs::path errPath_;
};

inline RunResult RunQuire(const std::vector<std::string>& args, const RunOptions& options,
                          const fs::path& scratch) {
    QuireProcess process(args, options, scratch);
    return process.Wait();
}

/// Files in a folder whose names start with a dot and contain the given name: the atomic
/// writer's temporaries (`.frmWizard.frm.Ab12Cd`).
inline std::vector<std::string> Temporaries(const fs::path& folder, const std::string& name) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string file = entry.path().filename().string();
        if (file.rfind("." + name + ".", 0) == 0) found.push_back(file);
    }
    return found;
}

}  // namespace reliability
