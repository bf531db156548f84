// Renders the studio into PNG files, for the documentation:
//   quire_studio_screenshot EXAMPLE OUTDIR [PROJECT FORM LEFT TOP]
// docs/studio.png and docs/studio-navigator.png show EXAMPLE with the navigator docked, the
// wizard moved on one page and a text box selected in the Properties window. With PROJECT,
// docs/studio-large.png shows a copy of that project, made in a temporary folder, with a
// wizard of three pages put into FORM at LEFT, TOP (twips): a larger real form, and
// docs/studio-pages.png the navigator with the Pages panel below it on that form. A fresh
// registry and settings file in a temporary folder keep the user's own untouched.
// docs/studio-wizards.png shows a form with two wizards, the navigator on the second one,
// chosen by a click; docs/studio-colours.png a coloured form with a picture and fonts, with
// the Properties window on a label.
#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDockWidget>
#include <QImage>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolBar>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "formfile/file_io.h"
#include "formfile/form_file.h"
#include "host/files/project_document.h"
#include "studio/design_surface.h"
#include "studio/document_view.h"
#include "studio/studio_window.h"

namespace {

namespace fs = std::filesystem;

// Handling one event can post others, such as a layout request followed by a paint, so a single
// pass may leave the window half laid out. The passes are counted rather than repeated until idle,
// so this returns even if something keeps posting events.
void Settle() {
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
}

// Settles first, so callers need not do it before a picture. The default area, with its size of -1
// by -1, is the one QWidget::grab itself uses for the whole widget. A file that can't be written
// is reported on stderr and returned as false, which the callers turn into exit status 1.
bool Grab(QWidget& widget, const QString& file, QRect area = QRect(QPoint(0, 0), QSize(-1, -1))) {
    Settle();
    if (!widget.grab(area).save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("wrote %s\n", qPrintable(file));
    return true;
}

// A box (a component the project names is missing) is answered with its default button.
void AnswerBoxes(studio::StudioWindow& window) {
    // Has to be installed before a project is opened, because a box may come up during loading and
    // nobody is there to click it. A box without a default button is closed with done(0), so that
    // it can't hold up the run.
    window.MessageBoxes().SetAnswerer([](QMessageBox& box) {
        if (QAbstractButton* button = box.defaultButton())
            button->click();
        else
            box.done(0);
    });
}

// Both paths lie inside temp, so the folder must outlive the window that uses them. Callers
// declare temp before the window, which makes C++ destroy the window first.
studio::StudioOptions OptionsIn(const QTemporaryDir& temp) {
    studio::StudioOptions options;
    options.registryPath = (temp.path() + "/registry.txt").toStdString();
    options.settingsFile = temp.path() + "/studio.ini";
    return options;
}

// The add-in's window, opened through View's entry for its command bar button.
studio::DocumentView* OpenNavigator(studio::StudioWindow& window) {
    // A missing menu entry is not an error here: the view is still looked up, and the callers test
    // the pointer they get back for null.
    if (QAction* entry = window.Docks().ToolWindowAction(QStringLiteral("QuireAddin Window")))
        entry->trigger();
    return window.Docks().ToolWindowView(QStringLiteral("QuireAddin"));
}

// Finds the button by its index in the cmdNav control array. An index with no button behind it is
// passed over silently, and click() does nothing on a disabled button, so a press without effect
// shows only in the picture.
void Press(studio::DocumentView& view, int button) {
    if (auto* b = qobject_cast<QAbstractButton*>(view.ControlWidget("cmdNav", button))) b->click();
}

// Takes the first control of that name in the designer's walk; the test on found keeps later ones,
// such as other members of a control array, from replacing it. If none matches, SelectControl is
// called with null and the result is false. Without a designer the selection is left as it was.
bool SelectNamed(studio::StudioWindow& window, const std::string& name) {
    auto designer = window.Surface()->Designer();
    if (!designer) return false;
    const host::ControlNode* found = nullptr;
    designer->ForEachControl([&](const host::ControlNode& node, int) {
        if (!found && node.ControlName() == name) found = &node;
    });
    window.SelectControl(found);
    return found != nullptr;
}

// A wizard of three pages, each with a label and a text box, at the end of the form's top
// level, with the next TabIndex numbers.
std::string WithWizard(const std::string& bytes, const std::string& name, int left, int top) {
    auto file = formfile::FormFile::Parse(bytes, name);
    // Counted up once for each control that takes a number, in the order of insertion. Starting
    // from n, the wizard gets n, the first page n+1, its label n+2 and its text box n+3, the
    // second page n+4, and so on up to n+9 for the last text box.
    int tab = file.NextTabIndex();
    auto number = [](int n) { return std::to_string(n); };
    const int width = 4800, height = 3000;
    // The id returned here is the parent for the pages below. Property values are given as they
    // stand in the form file, so the string in PageControl carries its own quotes. It has to match
    // the name given to the pages, fpgSetup.
    auto wizard = file.InsertControlInto(file.Root().Id(), {"VellumWizardControl.FolioCtl",
                                                            "wizSetup",
                                                            {{"Height", number(height), ""},
                                                             {"Left", number(left), ""},
                                                             {"TabIndex", number(tab++), ""},
                                                             {"Top", number(top), ""},
                                                             {"Width", number(width), ""},
                                                             {"PageControl", "\"fpgSetup\"", ""},
                                                             {"ActivePage", "0", ""}}});
    // The umlauts and the sharp s are single Latin-1 bytes, not UTF-8. Two literals are split
    // because a hex escape takes in every hex digit that follows: unsplit, \xDF and the e after it
    // would be read as \xDFe. The h after \xE4 is no hex digit, so that one needs no split.
    const char* steps[] = {"Schritt 1: Bauteil w\xE4hlen",
                           "Schritt 2: Ma\xDF"
                           "e",
                           "Schritt 3: Pr\xFC"
                           "fen"};
    for (int index = 0; index < 3; ++index) {
        // The three pages share one name and are told apart by Index, which makes them a control
        // array. Each has the wizard's full size and sits at 0, 0 within it, so they lie on top of
        // one another.
        auto page = file.InsertControlInto(wizard, {"VellumWizardControl.FolioPage",
                                                    "fpgSetup",
                                                    {{"Height", number(height), ""},
                                                     {"Index", number(index), ""},
                                                     {"Left", "0", ""},
                                                     {"TabIndex", number(tab++), ""},
                                                     {"Top", "0", ""},
                                                     {"Width", number(width), ""}}});
        // Unlike the pages, labels and text boxes get names of their own, numbered from 0. So
        // lblStep1, which Large selects later, is on the second page.
        file.InsertControlInto(page, {"VB.Label",
                                      "lblStep" + number(index),
                                      {{"Caption", formfile::QuoteString(steps[index]), ""},
                                       {"Height", "255", ""},
                                       {"Left", "240", ""},
                                       {"TabIndex", number(tab++), ""},
                                       {"Top", "240", ""},
                                       {"Width", "4200", ""}}});
        file.InsertControlInto(page, {"VB.TextBox",
                                      "txtStep" + number(index),
                                      {{"Height", "315", ""},
                                       {"Left", "240", ""},
                                       {"TabIndex", number(tab++), ""},
                                       {"Text", "\"\"", ""},
                                       {"Top", "720", ""},
                                       {"Width", "4200", ""}}});
    }
    // Returns the new text of the form and touches no file; writing it back is the caller's task.
    return file.Write();
}

// A form with two wizards side by side, overlapping, each with two pages.
std::string TwoWizards() {
    std::string text =
        "VERSION 5.00\r\nBegin VB.Form frmTwo \r\n   Caption         =   \"Two wizards\"\r\n"
        "   ClientHeight    =   3960\r\n   ClientWidth     =   8400\r\n";
    // Shared by both calls of the lambda below through its capture by reference, so the numbers
    // run on across the wizards: wizOrder gets 0 and its labels 1 and 2, wizSetup gets 3 and its
    // labels 4 and 5. The pages are written without a TabIndex.
    int tab = 0;
    auto wizard = [&](const std::string& name, int left, int top, const char* first,
                      const char* second) {
        // The names of pages and labels are built from the wizard's name without its first three
        // letters: wizOrder gives pgOrder for the pages and lblOrder0 and lblOrder1 for the
        // labels. A name must therefore have at least three characters, or substr throws.
        text += "   Begin VellumWizardControl.FolioCtl " + name +
                " \r\n      Height          =   3000\r\n"
                "      Left            =   " +
                std::to_string(left) +
                "\r\n"
                "      TabIndex        =   " +
                std::to_string(tab++) +
                "\r\n"
                "      Top             =   " +
                std::to_string(top) +
                "\r\n"
                "      Width           =   4800\r\n      PageControl     =   \"pg" +
                name.substr(3) + "\"\r\n      ActivePage      =   0\r\n";
        int index = 0;
        for (const char* caption : {first, second}) {
            const std::string page = std::to_string(index++);
            text +=
                "      Begin VellumWizardControl.FolioPage pg" + name.substr(3) +
                " \r\n"
                "         Height          =   3000\r\n         Index           =   " +
                page +
                "\r\n         Left            =   0\r\n         Top             =   0\r\n"
                "         Width           =   4800\r\n"
                "         Begin VB.Label lbl" +
                name.substr(3) + page +
                " \r\n"
                "            Caption         =   \"" +
                caption +
                "\"\r\n"
                "            Height          =   255\r\n            Left            =   240\r\n"
                "            TabIndex        =   " +
                std::to_string(tab++) +
                "\r\n"
                "            Top             =   360\r\n            Width           =   4200\r\n"
                "         End\r\n      End\r\n";
        }
        text += "   End\r\n";
    };
    // With a width of 4800 and a height of 3000, wizOrder reaches from 120 to 4920 across and 120
    // to 3120 down, wizSetup from 3480 to 8280 and 840 to 3840. They overlap in the middle, but
    // the lower right corner of wizSetup is its own, and Extra clicks there.
    wizard("wizOrder", 120, 120, "Order: choose the goods", "Order: delivery");
    wizard("wizSetup", 3480, 840, "Setup: the folder", "Setup: the options");
    return text + "End\r\n";
}

// A coloured form with a picture in its binary file and labels in fonts of their own.
void ColouredForm(const fs::path& folder) {
    QImage tile(48, 48, QImage::Format_RGB888);
    tile.fill(QColor(255, 240, 200));
    // Draws both diagonals, one pixel of each per row: row 0 gets columns 0 and 47, row 47 gets
    // columns 47 and 0.
    for (int i = 0; i < 48; ++i) {
        tile.setPixelColor(i, i, QColor(200, 80, 0));
        tile.setPixelColor(47 - i, i, QColor(200, 80, 0));
    }
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    tile.save(&buffer, "BMP");
    // Writes a number as four bytes, lowest first, whatever the byte order of the machine: 0x1234
    // becomes 34 12 00 00.
    auto le = [](std::uint32_t v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
    };
    const auto size = static_cast<std::uint32_t>(bmp.size());
    // One picture record: a length, the tag, the size of the image and the image itself. The first
    // length counts what follows it, hence the 8 for the four bytes of the tag and the four of the
    // size. The tag's length is given explicitly because its two zero bytes would otherwise end
    // the string early. The record starts at offset 0, which is the 0000 after the file name in
    // the form's Picture line.
    formfile::WriteFileAtomically(
        folder / "frmColour.frx",
        le(size + 8) + std::string("lt\0\0", 4) + le(size) + bmp.toStdString());
    // Builds a nested Font block, indented to sit inside a control of the form's top level. True
    // is written as -1, as Visual Basic stores it, and the word after the apostrophe is only a
    // remark.
    auto font = [](const char* name, const char* size, int weight, bool italic) {
        return std::string("      BeginProperty Font \r\n         Name            =   \"") + name +
               "\"\r\n         Size            =   " + size +
               "\r\n         Charset         =   0\r\n         Weight          =   " +
               std::to_string(weight) +
               "\r\n         Underline       =   0   'False\r\n"
               "         Italic          =   " +
               (italic ? "-1  'True" : "0   'False") +
               "\r\n         Strikethrough   =   0   'False\r\n      EndProperty\r\n";
    };
    // Colours are written blue, green, red from the left, so &H00C0FFFF& is a pale yellow and
    // &H00800000& a dark blue. A command button shows its BackColor only with Style 1, which is
    // why cmdGo has it; cmdCancel stays plain beside it.
    formfile::WriteFileAtomically(
        folder / "frmColour.frm",
        "VERSION 5.00\r\nBegin VB.Form frmColour \r\n   BackColor       =   &H00C0FFFF&\r\n"
        "   Caption         =   \"Colours and fonts\"\r\n   ClientHeight    =   3240\r\n"
        "   ClientWidth     =   5400\r\n   Picture         =   \"frmColour.frx\":0000\r\n"
        "   Begin VB.CommandButton cmdGo \r\n      BackColor       =   &H0080FF80&\r\n"
        "      Caption         =   \"&Go\"\r\n      Height          =   495\r\n"
        "      Left            =   3720\r\n      Style           =   1  'Graphical\r\n"
        "      TabIndex        =   2\r\n      Top             =   2520\r\n"
        "      Width           =   1455\r\n   End\r\n"
        "   Begin VB.CommandButton cmdCancel \r\n      Caption         =   \"Cancel\"\r\n"
        "      Height          =   495\r\n      Left            =   2160\r\n"
        "      TabIndex        =   3\r\n      Top             =   2520\r\n"
        "      Width           =   1455\r\n   End\r\n"
        "   Begin VB.Label lblTitle \r\n      BackStyle       =   0  'Transparent\r\n"
        "      Caption         =   \"Big and bold\"\r\n" +
            font("Arial", "18", 700, false) +
            "      ForeColor       =   &H00800000&\r\n      Height          =   495\r\n"
            "      Left            =   960\r\n      TabIndex        =   0\r\n"
            "      Top             =   240\r\n      Width           =   4215\r\n   End\r\n"
            "   Begin VB.Label lblNote \r\n      BackColor       =   &H00FFC0C0&\r\n"
            "      Caption         =   \"An italic note on a coloured ground\"\r\n" +
            font("Times New Roman", "12", 400, true) +
            "      Height          =   615\r\n      Left            =   960\r\n"
            "      TabIndex        =   1\r\n      Top             =   1080\r\n"
            "      Width           =   4215\r\n   End\r\nEnd\r\n");
}

// Makes two pictures, each with a window of its own. A form that won't open or a missing navigator
// ends the function at once with 1, while a picture that can't be written is only noted in status,
// so the second one is still tried.
int Extra(const QDir& out) {
    QTemporaryDir temp;
    const fs::path folder(temp.path().toStdString());
    formfile::WriteFileAtomically(folder / "frmTwo.frm", TwoWizards());
    ColouredForm(folder);
    int status = 0;
    {
        // The block destroys this window before the next one is made, since both use the same
        // registry and settings paths in temp.
        studio::StudioWindow window(OptionsIn(temp));
        window.resize(1200, 640);
        window.show();
        Settle();
        window.StartAddIns();
        if (!window.OpenFile(QString::fromStdString((folder / "frmTwo.frm").string()))) return 1;
        studio::DocumentView* view = OpenNavigator(window);
        if (!view) return 1;
        // A click into the second wizard makes it the navigator's; then one page on.
        for (const auto& item : window.Surface()->Items())
            if (item.node->ControlName() == "wizSetup") {
                // The point is taken 20 units in from the lower right corner, clear of the other
                // wizard, and then converted from the item's coordinates to those of the surface
                // widget, which the mouse event needs.
                const QPoint at =
                    window.Surface()->WidgetPoint(item.rect.bottomRight() - QPoint(20, 20));
                QMouseEvent press(QEvent::MouseButtonPress, at, window.Surface()->mapToGlobal(at),
                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(window.Surface(), &press);
                break;
            }
        Press(*view, 2);
        if (!Grab(window, out.filePath(QStringLiteral("studio-wizards.png")))) status = 1;
    }
    {
        // No add-ins are started for this window, as the picture shows only the form and the
        // Properties window.
        studio::StudioWindow window(OptionsIn(temp));
        window.resize(1100, 720);
        window.show();
        Settle();
        if (!window.OpenFile(QString::fromStdString((folder / "frmColour.frm").string()))) return 1;
        SelectNamed(window, "lblNote");
        if (!Grab(window, out.filePath(QStringLiteral("studio-colours.png")))) status = 1;
    }
    return status;
}

// Opens the project where it lies, without the copy that Large makes. The navigator's picture is
// taken from its view alone, the second one from the whole window, and a failure of the first
// doesn't keep the second from being tried.
int Example(const QString& project, const QDir& out) {
    QTemporaryDir temp;
    studio::StudioWindow window(OptionsIn(temp));
    window.resize(1100, 680);
    window.show();
    Settle();
    window.StartAddIns();
    if (!window.OpenFile(project)) return 1;
    window.SelectComponent(QStringLiteral("frmWizard"));
    studio::DocumentView* view = OpenNavigator(window);
    if (!view) {
        std::fprintf(stderr, "the add-in's tool window did not open\n");
        return 1;
    }
    // Into the document, then one page on, and the first text box of that page selected.
    window.SelectComponent(QStringLiteral("frmWizard"));
    Press(*view, 2);
    SelectNamed(window, "txtName");
    int status = 0;
    // The document's own extent, without the dock's empty rest.
    const QRect extent(QPoint(0, 0), view->sizeHint() + QSize(4, 4));
    if (!Grab(*view, out.filePath(QStringLiteral("studio-navigator.png")), extent)) status = 1;
    if (!Grab(window, out.filePath(QStringLiteral("studio.png")))) status = 1;
    return status;
}

// Copies the project's whole folder, so that the files it names by relative path are found,
// rewrites one form in the copy and only then opens it in the studio. For work/App.vbp the copy is
// the folder work inside temp, with App.vbp in it.
int Large(const fs::path& project, const std::string& form, int left, int top, const QDir& out) {
    QTemporaryDir temp;
    const fs::path copy = fs::path(temp.path().toStdString()) / project.parent_path().filename();
    fs::copy(project.parent_path(), copy, fs::copy_options::recursive);
    // The copy is ours to edit, whatever the originals allow.
    for (const auto& entry : fs::recursive_directory_iterator(copy))
        fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::add);
    const fs::path vbp = copy / project.filename();
    fs::path formFile;
    {
        // Opened only to learn which file holds the form. The path is copied out, and the document
        // is released at the end of the block, before that file is rewritten below. A path still
        // empty afterwards means that the project has no such form.
        auto opened = host::files::ProjectDocument::Open(vbp);
        if (auto* component = opened->FindComponent(form)) formFile = component->file;
    }
    if (formFile.empty()) {
        std::fprintf(stderr, "no form %s in %s\n", form.c_str(), project.string().c_str());
        return 1;
    }
    // The arguments are evaluated before the call, so the old bytes are read completely before the
    // same file is replaced.
    formfile::WriteFileAtomically(
        formFile, WithWizard(formfile::ReadFileBytes(formFile), formFile.string(), left, top));

    studio::StudioWindow window(OptionsIn(temp));
    AnswerBoxes(window);
    window.resize(1400, 900);
    window.show();
    Settle();
    window.StartAddIns();
    if (!window.OpenFile(QString::fromStdString(vbp.string()))) return 1;
    window.SelectComponent(QString::fromStdString(form));
    studio::DocumentView* view = OpenNavigator(window);
    if (!view) return 1;
    window.SelectComponent(QString::fromStdString(form));
    Press(*view, 2);  // the second page
    SelectNamed(window, "lblStep1");
    // The wizard in view.
    Settle();
    // Asks for the lower right corner with a margin of 40 pixels. This comes after Settle, because
    // a scroll area can only scroll within the range its last layout gave it.
    for (const auto& item : window.Surface()->Items())
        if (item.node->ControlName() == "wizSetup")
            window.SurfaceArea()->ensureVisible(item.rect.right(), item.rect.bottom(), 40, 40);
    if (!Grab(window, out.filePath(QStringLiteral("studio-large.png")))) return 1;
    // The navigator and the Pages panel below it, on the same form: the top of the right
    // dock area.
    auto* pages = window.findChild<QDockWidget*>(QStringLiteral("pagesDock"));
    auto* navigator = window.Docks().ToolWindowDock(QStringLiteral("QuireAddin"));
    if (!pages || !navigator) return 1;
    // Docked widgets are children of the window, so their geometry is already in the coordinates
    // Grab expects. The united rectangle spans both docks and any gap between them, and the next
    // line cuts it to at most 240 pixels in height.
    QRect area = navigator->geometry().united(pages->geometry());
    area.setHeight(std::min(area.height(), 240));
    return Grab(window, out.filePath(QStringLiteral("studio-pages.png")), area) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quire Studio"));
    // Checked after QApplication is built, which removes the options Qt knows, such as -platform
    // and its value, from argc and argv. Only the program's own arguments are counted here.
    if (argc != 3 && argc != 7) {
        std::fprintf(stderr, "usage: %s EXAMPLE OUTDIR [PROJECT FORM LEFT TOP]\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[2]));
    // Creates missing parent folders too and accepts a folder that exists. Saving a picture would
    // not create it.
    QDir().mkpath(out.path());
    // The parts run one after another even if an earlier one failed, and the results are joined
    // with a bitwise or. Each part returns 0 or 1, so the program ends with 1 if at least one of
    // them failed; 2 is kept for wrong usage.
    int status = Example(QString::fromLocal8Bit(argv[1]), out);
    status |= Extra(out);
    if (argc == 7)
        status |= Large(fs::path(argv[3]), argv[4], std::atoi(argv[5]), std::atoi(argv[6]), out);
    return status;
}
