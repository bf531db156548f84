#pragma once
// What the benchmarks share: forms on the design host's model, a message box that answers Yes
// and counts, a navigator document with its page range open, and the speed targets that the
// runs are checked against at the end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/model/designer.h"
#include "navigator/docQuire.h"
#include "platform/services.h"

namespace bench {

/// Answers every box with Yes, and counts them. Installed for its lifetime.
class YesBoxes final : public platform::MessageBoxService {
  public:
    YesBoxes() : saved_(platform::Os().messageBox) { platform::Os().messageBox = this; }
    ~YesBoxes() override { platform::Os().messageBox = saved_; }
    YesBoxes(const YesBoxes&) = delete;
    YesBoxes& operator=(const YesBoxes&) = delete;

    int Show(std::string_view text, int, std::string_view) override {
        ++shown;
        last = std::string(text);
        return platform::vbYes;
    }
    int shown = 0;
    std::string last;

  private:
    platform::MessageBoxService* saved_;
};

/// The navigator document with its page range open, as a press on another wizard leaves it.
class Navigator : public navigator::docQuire {
  public:
    using docQuire::mlngFirstPage;
    using docQuire::mlngLastPage;
};

/// Form1 with Wizard1 (PageControl "Pages") holding one page "Pages"(i) per index.
struct WizardForm {
    platform::Ref<host::Designer> designer;
    platform::Ref<host::ControlNode> wizard;
    std::vector<platform::Ref<host::ControlNode>> pages;

    /// With otherControls buttons and labels at the top level before the wizard.
    WizardForm(const std::vector<std::int32_t>& indexes, std::int32_t activePage,
               int otherControls = 0);
    /// Pages 0 .. count - 1.
    static WizardForm Consecutive(std::int32_t count, std::int32_t activePage);
};

/// A wizard form (frmBig, wizard wizMain with pages fpgPage) in the IDE's layout: pages of
/// labels and text boxes until the file holds about size bytes.
std::string GenerateForm(std::size_t size);

/// A lower bound of the seconds a load and save of the large form takes, when it was too slow
/// to run (0 otherwise).
double FormLoadSaveLowerBound();

/// `quire_bench --measure-peak REPORT PROGRAM ARGS...`: runs PROGRAM as a child of this small,
/// freshly started process and writes its exit status and peak resident set (kilobytes) to
/// REPORT. Returns the process's exit status.
int MeasurePeak(int argc, char** argv);

/// A target's verdict (met, missed, or nullopt when its benchmarks did not run) and the line
/// that says it.
struct Verdict {
    std::optional<bool> met;
    std::string text;
};
/// The run of the benchmark of that name (without the suffixes Google Benchmark adds), or
/// nullptr.
using FindRun = std::function<const benchmark::BenchmarkReporter::Run*(const std::string&)>;

/// Registers the whole-process presses (process_bench.cpp) when quire and the example are
/// there, and checks their targets against the runs.
bool RegisterProcessBenchmarks();
std::vector<Verdict> ProcessTargets(const FindRun& find);

/// One read of the whole file into a buffer of its size, as the reader's own does.
std::string ReadWhole(const std::filesystem::path& path);

/// A new document, initialised, with wizard as its current wizard.
std::shared_ptr<Navigator> OpenNavigator(const platform::Ref<platform::VBControl>& wizard);

}  // namespace bench
