// A generated 10 MB form (and a 1 MB one, to show how the cost grows): opened into a designer, one
// property edited and saved through the host's file layer, against a plain read and write of the
// same bytes. Both writes are made durable the same way (a temporary file, fsync, rename, fsync of
// the folder), so that the ratio shows what parsing, building and writing the edits cost.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench_support.h"
#include "host/files/form_document.h"

namespace bench {

namespace fs = std::filesystem;
using platform::Variant;

namespace {

// One property line as the IDE writes it: the name padded so that `=` stands 16 columns in.
void Line(std::string& out, int depth, std::string_view name, std::string_view value) {
    out.append(static_cast<std::size_t>(depth) * 3, ' ');
    out += name;
    if (name.size() < 16) out.append(16 - name.size(), ' ');
    out += "=   ";
    out += value;
    out += "\r\n";
}

}  // namespace

std::string GenerateForm(std::size_t size) {
    std::string out;
    out.reserve(size + 4096);
    out += "VERSION 5.00\r\n";
    out += "Object = \"{8C3D52A1-4E2B-11D3-9F6A-00A0C9A1B2C7}#1.0#0\"; \"VellumWz.ocx\"\r\n";
    out += "Begin VB.Form frmBig \r\n";
    Line(out, 1, "Caption", "\"A big form\"");
    Line(out, 1, "ClientHeight", "4935");
    Line(out, 1, "ClientLeft", "45");
    Line(out, 1, "ClientTop", "330");
    Line(out, 1, "ClientWidth", "6855");
    Line(out, 1, "LinkTopic", "\"Form1\"");
    Line(out, 1, "ScaleHeight", "4935");
    Line(out, 1, "ScaleWidth", "6855");
    out += "   Begin VellumWizardControl.FolioCtl wizMain \r\n";
    Line(out, 2, "Height", "3975");
    Line(out, 2, "Left", "120");
    Line(out, 2, "TabIndex", "0");
    Line(out, 2, "Top", "120");
    Line(out, 2, "Width", "6615");
    Line(out, 2, "_ExtentX", "11668");
    Line(out, 2, "_ExtentY", "7011");
    Line(out, 2, "_Version", "65536");
    Line(out, 2, "PageControl", "\"fpgPage\"");
    Line(out, 2, "ActivePage", "0");
    int tab = 1;
    for (int page = 0; out.size() < size; ++page) {
        out += "      Begin VellumWizardControl.FolioPage fpgPage \r\n";
        Line(out, 3, "Height", "3975");
        Line(out, 3, "Index", std::to_string(page));
        Line(out, 3, "Left", "0");
        Line(out, 3, "TabIndex", std::to_string(tab++));
        Line(out, 3, "Top", "0");
        Line(out, 3, "Width", "6615");
        Line(out, 3, "_ExtentX", "11668");
        Line(out, 3, "_ExtentY", "7011");
        for (int k = 0; k < 100; ++k) {
            const std::string id = std::to_string(page) + "_" + std::to_string(k);
            const bool label = k % 2 == 0;
            out += std::string("         Begin ") + (label ? "VB.Label lbl" : "VB.TextBox txt") +
                   id + " \r\n";
            if (label)
                Line(out, 4, "Caption",
                     "\"Field " + id + " of the order, as the customer gave it\"");
            Line(out, 4, "Height", "285");
            Line(out, 4, "Left", label ? "240" : "2400");
            Line(out, 4, "TabIndex", std::to_string(tab++));
            if (!label) Line(out, 4, "Text", "\"\"");
            Line(out, 4, "Top", std::to_string(240 + 300 * (k / 2 % 12)));
            Line(out, 4, "Width", label ? "2055" : "3975");
            out += "         End\r\n";
        }
        out += "      End\r\n";
    }
    out += "   End\r\n";
    out += "End\r\n";
    out += "Attribute VB_Name = \"frmBig\"\r\n";
    out += "Attribute VB_GlobalNameSpace = False\r\n";
    out += "Attribute VB_Creatable = False\r\n";
    out += "Attribute VB_PredeclaredId = True\r\n";
    out += "Attribute VB_Exposed = False\r\n";
    out += "Option Explicit\r\n";
    return out;
}

namespace {

// A folder of its own under the system's temporary folder, removed at exit.
struct Scratch {
    fs::path folder;
    fs::path form;
    fs::path plain;
    std::string bytes;

    explicit Scratch(std::size_t size) {
        std::string pattern = (fs::temp_directory_path() / "quire-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
        folder = pattern;
        form = folder / "frmBig.frm";
        plain = folder / "Plain.frm";
        bytes = GenerateForm(size);
        std::ofstream(form, std::ios::binary) << bytes;
        std::ofstream(plain, std::ios::binary) << bytes;
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

// The form of that many megabytes, made once.
Scratch& ScratchFor(std::int64_t megabytes) {
    static std::map<std::int64_t, std::unique_ptr<Scratch>> made;
    auto& scratch = made[megabytes];
    if (!scratch) scratch = std::make_unique<Scratch>(static_cast<std::size_t>(megabytes) << 20);
    return *scratch;
}

void WriteDurably(const fs::path& path, const std::string& bytes) {
    const fs::path temp = path.string() + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot write " + temp.string());
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), path.c_str());
    const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void SetFormBytes(benchmark::State& state, const Scratch& scratch) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(scratch.bytes.size()));
}

void BM_PlainReadWrite(benchmark::State& state) {
    Scratch& scratch = ScratchFor(state.range(0));
    for (auto _ : state) {
        std::string bytes = ReadWhole(scratch.plain);
        benchmark::DoNotOptimize(bytes.data());
        WriteDurably(scratch.plain, bytes);
    }
    SetFormBytes(state, scratch);
}
BENCHMARK(BM_PlainReadWrite)
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5);

// Open, one edit (ActivePage flipped between 0 and 1, so that every save has something to
// write, whatever an earlier run left), save. Returns the controls the designer held.
std::size_t LoadEditSave(const Scratch& scratch) {
    auto document = host::files::FormDocument::Open(scratch.form);
    auto wizard = document->GetDesigner()->Controls()->Item(Variant("wizMain"), Variant());
    auto activePage = wizard->GetProperties()->Item("ActivePage");
    activePage->SetValue(Variant(activePage->Value().ToLong() == 0 ? 1 : 0));
    if (!document->Save()) throw std::runtime_error("the save wrote nothing");
    return document->GetDesigner()->ControlCount();
}

double g_loadSaveLowerBound = 0;

void BM_FormLoadSave(benchmark::State& state) {
    const std::int64_t megabytes = state.range(0);
    // Nothing reads, parses, builds and writes a form faster than in proportion to its size,
    // so one run on 1 MB bounds the time from below. When that bound is already far beyond
    // the target, the large form is not run: its save once took 13 minutes.
    if (megabytes > 1) {
        const auto start = std::chrono::steady_clock::now();
        LoadEditSave(ScratchFor(1));
        const std::chrono::duration<double> probe = std::chrono::steady_clock::now() - start;
        if (probe.count() > 1.0) {
            g_loadSaveLowerBound = probe.count() * static_cast<double>(megabytes);
            char text[200];
            std::snprintf(text, sizeof text,
                          "not run: 1 MB took %.2f s, so %lld MB takes at least %.0f s",
                          probe.count(), static_cast<long long>(megabytes), g_loadSaveLowerBound);
            state.SkipWithError(text);
            return;
        }
    }
    Scratch& scratch = ScratchFor(megabytes);
    std::size_t controls = 0;
    for (auto _ : state) controls = LoadEditSave(scratch);
    state.counters["controls"] = static_cast<double>(controls);
    SetFormBytes(state, scratch);
}
BENCHMARK(BM_FormLoadSave)
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5);

// The first part of it: reading, parsing and building the designer.
void BM_FormOpen(benchmark::State& state) {
    Scratch& scratch = ScratchFor(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(host::files::FormDocument::Open(scratch.form));
    SetFormBytes(state, scratch);
}
BENCHMARK(BM_FormOpen)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

double FormLoadSaveLowerBound() {
    return g_loadSaveLowerBound;
}

std::string ReadWhole(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path.string());
    std::string bytes(static_cast<std::size_t>(fs::file_size(path)), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
}

}  // namespace bench
