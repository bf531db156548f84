#pragma once
// Running the built `quire` in a scratch folder with its own registry store, and reading
// what it left on disk.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/temp_files.h"

namespace cli_test {

namespace fs = std::filesystem;

using testing_support::ReadBytes;

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

struct Result {
    int status = -1;
    std::string out;
    std::string err;
    nlohmann::json Json() const { return nlohmann::json::parse(out); }
};

inline fs::path QuireBinary() {
    return fs::path(QUIRE_BIN_DIR) / "quire";
}
inline fs::path ExampleDir() {
    return fs::path(QUIRE_SOURCE_DIR) / "examples" / "wizard";
}

/// A scratch folder with a copy of the example project and a registry store of its own.
class Scratch {
  public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "quire-cli-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        fs::copy(ExampleDir(), dir_ / "wizard", fs::copy_options::recursive);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const fs::path& Dir() const { return dir_; }
    fs::path Project() const { return dir_ / "wizard" / "Wizard.vbp"; }
    fs::path WizardForm() const { return dir_ / "wizard" / "frmWizard.frm"; }
    fs::path Registry() const { return dir_ / "registry.txt"; }

    /// Writes a file into the scratch folder and returns its path.
    fs::path Write(const std::string& name, const std::string& bytes) const {
        WriteBytes(dir_ / name, bytes);
        return dir_ / name;
    }

    /// Runs quire with args, stdin from input (not a terminal), in the scratch folder.
    Result Run(const std::vector<std::string>& args, const std::string& input = {}) const {
        const fs::path in = dir_ / ".stdin", out = dir_ / ".stdout", err = dir_ / ".stderr";
        WriteBytes(in, input);
        const std::string binary = QuireBinary().string();
        const std::string registry = "QUIRE_REGISTRY=" + Registry().string();
        std::vector<const char*> argv{binary.c_str()};
        for (const auto& a : args) argv.push_back(a.c_str());
        argv.push_back(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            int fdIn = open(in.c_str(), O_RDONLY);
            int fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fdIn, 0);
            dup2(fdOut, 1);
            dup2(fdErr, 2);
            if (chdir(dir_.c_str()) != 0) _exit(127);
            putenv(const_cast<char*>(registry.c_str()));
            execv(binary.c_str(), const_cast<char* const*>(argv.data()));
            _exit(127);
        }
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        Result result;
        result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        result.out = ReadBytes(out);
        result.err = ReadBytes(err);
        return result;
    }

  private:
    fs::path dir_;
};

/// The page controls of the first wizard of the named component in show/press JSON, page
/// by page in index order: {index, [controls]}.
inline std::vector<std::pair<int, std::vector<std::string>>> PagesOf(const nlohmann::json& show,
                                                                     const std::string& component) {
    std::vector<std::pair<int, std::vector<std::string>>> pages;
    for (const auto& c : show.at("components"))
        if (c.at("name") == component)
            for (const auto& page : c.at("wizards").at(0).at("pages"))
                pages.emplace_back(page.at("index").get<int>(),
                                   page.at("controls").get<std::vector<std::string>>());
    return pages;
}

inline const nlohmann::json& WizardOf(const nlohmann::json& show, const std::string& component) {
    for (const auto& c : show.at("components"))
        if (c.at("name") == component) return c.at("wizards").at(0);
    throw std::runtime_error("no component " + component);
}

}  // namespace cli_test
