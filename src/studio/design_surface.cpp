/*
 * Draws a form under design much as VB shows it, and turns mouse clicks back into controls.
 * Geometry is worked out in unzoomed pixels from the designer's nodes: FormRect places the client
 * area, and Items flattens the control tree into a list of rectangles, clips and texts, parents
 * before their children. paintEvent draws that list from first to last under a scaled painter,
 * while ControlAt searches it backwards, so the control drawn on top is the one a click finds.
 * Fonts, pictures and the form's own colour come from the document given to SetDocument; without
 * one, defaults stand in. The layout is rebuilt on each call, so the setters only store their
 * value and ask for a repaint, plus a new minimum size when the form or zoom changes.
 */
#include "studio/design_surface.h"

#include <qdrawutil.h>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>
#include <map>

#include "formfile/file_io.h"
#include "formfile/form_file.h"
#include "formfile/project_file.h"
#include "studio/document_view.h"
#include "studio/text.h"

namespace studio {

namespace {

// These sizes are pixels before zoom; paintEvent scales the painter and the mouse handlers divide
// by the zoom, so layout code never multiplies by it.
constexpr int kMargin = 12;
constexpr int kCaptionHeight = 20;
constexpr int kMenuHeight = 19;
// VB's default grid: 120 twips.
constexpr int kGridPixels = 120 / kTwipsPerPixel;
// Controls that have no size of their own at design time (Timer, CommonDialog) show as an
// icon of this size.
constexpr std::int32_t kIconTwips = 420;
// The SSTab's default tab height, 529 twips.
constexpr int kTabPixels = 35;

// A caption as VB shows it: "&" marks the access key and "&&" stands for "&".
QString WithoutAccessKeys(const QString& caption) {
    // An "&" is skipped and the character after it copied as it is, which covers both cases:
    // "&File" gives "File" and "A && B" gives "A & B". A lone "&" at the very end is dropped.
    QString shown;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size())
            ++i;
        else if (caption[i] == '&')
            continue;
        shown += caption[i];
    }
    return shown;
}

// Menus have no rectangle on the form: Items and FormRect pass over them, and MenuBar lays out the
// visible top-level ones.
bool IsMenu(const host::ControlNode& node) {
    return node.Class() == "Menu";
}

std::int32_t Long(const host::ControlNode& node, std::string_view name, std::int32_t fallback) {
    return host::LongPropertyOf(node, name).value_or(fallback);
}

// Falls back both when the property is absent and when its value can't be turned into a boolean,
// so one odd value in a form can't stop the painting.
bool Flag(const host::ControlNode& node, std::string_view name, bool fallback) {
    auto value = node.PropertyValue(name);
    if (!value) return fallback;
    try {
        return value->ToBool();
    } catch (const platform::VbError&) {
        return fallback;
    }
}

// Declared ahead because ColourOf uses it, and paintEvent also calls it directly for the form's
// BackColor line, which belongs to no control node.
std::optional<QColor> ColourOfText(const std::string& text);

// An OLE colour as VB writes it (&H00BBGGRR&, or &H800000nn& for a system colour).
std::optional<QColor> ColourOf(const host::ControlNode& node, std::string_view name) {
    return ColourOfText(host::StringPropertyOf(node, name));
}

// An empty result means "no usable colour", and callers put their own default in its place. Text
// without the &H prefix, such as a plain decimal number, ends up there too.
std::optional<QColor> ColourOfText(const std::string& text) {
    if (text.size() < 3 || text[0] != '&' || (text[1] != 'H' && text[1] != 'h'))
        return std::nullopt;
    // strtoul stops by itself at the closing "&". The lowest byte is red, so &H00FF8000& gives red
    // 0, green 128, blue 255.
    const std::uint32_t value =
        static_cast<std::uint32_t>(std::strtoul(text.c_str() + 2, nullptr, 16));
    // With the top bit set the low byte is an index, not a colour. The indexes listed get fixed
    // classic colours, whatever the desktop's theme; the others count as no colour.
    if (value & 0x80000000u) {
        switch (value & 0xFF) {
            case 5:  // window
                return QColor(255, 255, 255);
            case 8:   // window text
            case 18:  // button text
                return QColor(0, 0, 0);
            case 15:  // button face
                return QColor(192, 192, 192);
            case 16:  // button shadow
                return QColor(128, 128, 128);
            case 24:  // tooltip
                return QColor(255, 255, 225);
            default:
                return std::nullopt;
        }
    }
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

// The pages each wizard hides: its page array name and the index it shows.
struct WizardPages {
    std::string pageControl;
    // Empty when the wizard has no ActivePage; that wizard then shows none of its pages.
    std::optional<std::int32_t> activePage;
};

// Wizards with an empty PageControl are left out, as they have no page array to hide.
std::vector<WizardPages> WizardsOf(const host::Designer& designer) {
    std::vector<WizardPages> wizards;
    designer.ForEachControl([&](const host::ControlNode& node, int) {
        if (!node.IsWizard()) return;
        WizardPages pages{host::StringPropertyOf(node, "PageControl"),
                          host::LongPropertyOf(node, "ActivePage")};
        if (!pages.pageControl.empty()) wizards.push_back(std::move(pages));
    });
    return wizards;
}

// A member of a wizard's page array that is not the page the wizard shows. Page names are
// matched without case, as the wizard matches them.
bool IsHiddenPage(const host::ControlNode& node, const std::vector<WizardPages>& wizards) {
    // Two wizards may name the same array, so the loop can't answer "hidden" at the first match:
    // one wizard that shows the page is enough to keep it visible. A control in no wizard's array
    // is never hidden.
    bool member = false;
    for (const auto& wizard : wizards) {
        if (!host::SameControlName(node.ControlName(), wizard.pageControl)) continue;
        member = true;
        // The test for a set activePage matters: two empty optionals compare equal, so without it
        // a control with no index would count as the page shown by a wizard with no ActivePage.
        if (wizard.activePage && node.ArrayIndex() == wizard.activePage) return false;
    }
    return member;
}

// The node's coordinates are relative to its container, so origin must be the container's top left
// corner on the surface.
QRect RectOf(const host::ControlNode& node, QPoint origin) {
    if (node.Class() == "Line") {
        const QPoint a(TwipsToPixels(Long(node, "X1", 0)), TwipsToPixels(Long(node, "Y1", 0)));
        const QPoint b(TwipsToPixels(Long(node, "X2", 0)), TwipsToPixels(Long(node, "Y2", 0)));
        // Normalising allows the second end point to lie left of or above the first. The extra
        // pixel gives a level line a height of 2, not 1, which makes it easier to hit with a
        // click.
        return QRect(a, b).normalized().adjusted(0, 0, 1, 1).translated(origin);
    }
    const std::int32_t left = Long(node, "Left", 0);
    const std::int32_t top = Long(node, "Top", 0);
    // Only a missing size gets the icon's size; a Width or Height present in the form is used as
    // it stands.
    const std::int32_t width = Long(node, "Width", kIconTwips);
    const std::int32_t height = Long(node, "Height", kIconTwips);
    return QRect(origin + QPoint(TwipsToPixels(left), TwipsToPixels(top)),
                 QSize(TwipsToPixels(width), TwipsToPixels(height)));
}

}  // namespace

// Names and captions are held as bytes in the form's code page and are turned into text only here,
// at the time of use.
QString DesignSurface::Decode(const std::string& bytes) const {
    return FromBytes(bytes, codePage_);
}

// classic_ belongs to this object. QStyleFactory returns null when the style isn't available, and
// DrawControl then uses the widget's own style.
DesignSurface::DesignSurface(QWidget* parent)
    : QWidget(parent), classic_(QStyleFactory::create(QStringLiteral("Windows"))) {
    // The dark ground is filled before paintEvent runs, so with no designer set the surface is
    // simply dark.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Dark);
    // VB's default face: 8 points of MS Sans Serif, about 11 pixels.
    QFont face = font();
    face.setPixelSize(11);
    setFont(face);
}

DesignSurface::~DesignSurface() {
    delete classic_;
}

void DesignSurface::SetDesigner(platform::Ref<host::Designer> designer,
                                std::optional<QSize> clientTwips, QString caption) {
    // selected_ points at a node of the old designer, so it is dropped when another one comes in;
    // setting the same designer again keeps the selection. The comparison has to come before the
    // move below.
    if (designer != designer_) selected_ = nullptr;
    designer_ = std::move(designer);
    clientTwips_ = clientTwips;
    caption_ = std::move(caption);
    Relayout();
}

// Only the pointer is kept, and later paints read through it, so the document must stay alive
// until another one or null is set. A repaint is enough, since the form's size doesn't depend on
// the document.
void DesignSurface::SetDocument(const host::files::FormDocument* document) {
    document_ = document;
    update();
}

// User controls and user documents have no window caption of their own. With no designer the
// answer is true, so FormRect still leaves room for a title.
bool DesignSurface::HasTitleBar() const {
    return !designer_ || (designer_->TypeToken() != "VB.UserControl" &&
                          designer_->TypeToken() != "VB.UserDocument");
}

// Finds the block in the form file that a control came from; null stands for the form itself and
// gives the root block. The result is null when there is no document or the control has no usable
// source id.
const formfile::Node* DesignSurface::BlockOf(const host::ControlNode* control) const {
    if (!document_) return nullptr;
    const formfile::FormFile& file = document_->File();
    if (!control) return &file.Root();
    // The range is tested before the cast below, which would otherwise cut a large id down to the
    // number of some other block.
    if (control->SourceId() == 0 || control->SourceId() > UINT32_MAX) return nullptr;
    return file.FindControl(static_cast<std::uint32_t>(control->SourceId()));
}

QFont DesignSurface::FontOf(const host::ControlNode* control) const {
    QFont face = font();
    // A control without a Font of its own shows its container's, as VB gives a new control
    // the font of what it is put on.
    const formfile::Node* group = nullptr;
    // Climbs from the control through its containers and stops at the first block with a Font
    // group. Only when none has one does the form's own font count, and after that the widget's
    // face.
    for (const host::ControlNode* at = control; at && !group; at = at->Parent())
        if (const formfile::Node* block = BlockOf(at)) group = block->FindGroup("Font");
    if (!group)
        if (const formfile::Node* root = BlockOf(nullptr)) group = root->FindGroup("Font");
    if (!group) return face;
    // Reads one line of the Font group; a missing line gives no value, and the matching setting of
    // the face then stays as it was.
    auto value = [&](std::string_view name) -> std::optional<std::string> {
        const formfile::Node* line = group->FindProperty(name);
        if (!line) return std::nullopt;
        return host::files::ValueOf(*line).ToString();
    };
    if (auto name = value("Name")) face.setFamily(Decode(*name));
    if (auto size = value("Size")) {
        // Points at the 96 pixels per inch VB's twips assume; "8,25" from localised writers.
        std::string text = *size;
        // With the comma replaced, "8,25" reads as 8.25 points, and 8.25 * 96 / 72 makes 11
        // pixels. A size of zero or one that can't be read leaves the default in place.
        std::replace(text.begin(), text.end(), ',', '.');
        const double points = std::strtod(text.c_str(), nullptr);
        if (points > 0) face.setPixelSize(std::max(1, qRound(points * 96 / 72)));
    }
    // 700 is bold and 400 is not; the weights between are reduced to one of the two at 600.
    if (auto weight = value("Weight")) face.setBold(std::atoi(weight->c_str()) >= 600);
    // The three flags differ only in the setter they call, so a table of member pointers serves
    // them. Anything but "0" or "False" switches the flag on, which includes VB's -1 for True.
    for (auto [name, set] :
         {std::pair{"Italic", &QFont::setItalic}, std::pair{"Underline", &QFont::setUnderline},
          std::pair{"Strikethrough", &QFont::setStrikeOut}})
        if (auto flag = value(name)) (face.*set)(*flag != "0" && *flag != "False");
    return face;
}

// Each failure, from a value that isn't a .frx reference to a file that can't be read, gives a
// null image, so callers test isNull before drawing. The file is read again on each call.
QImage DesignSurface::PictureAt(const std::string& reference) const {
    // "frmMain.frx":0000: the file beside the form, and where the picture starts in it.
    if (!document_ || formfile::ClassifyValue(reference) != formfile::ValueKind::FrxReference)
        return {};
    const std::size_t open = reference.find('"');
    const std::size_t close = reference.find('"', open + 1);
    // The colon is looked for after the closing quote, so one inside the file name isn't taken for
    // the start of the offset.
    const std::size_t colon = reference.find(':', close);
    if (open == std::string::npos || close == std::string::npos || colon == std::string::npos)
        return {};
    const std::filesystem::path form = document_->Path();
    // The name is resolved against the form's own folder, or the current one when the form's path
    // has no folder part.
    const auto file = formfile::ResolveProjectPath(
        form.has_parent_path() ? form.parent_path() : std::filesystem::path("."),
        reference.substr(open + 1, close - open - 1), codePage_);
    if (!file) return {};
    std::string bytes;
    try {
        bytes = formfile::ReadFileBytes(*file);
    } catch (const formfile::Error&) {
        return {};
    }
    // The offset is hexadecimal: 020C means byte 524. The signature below is built with an
    // explicit length of 4, as a plain C string would end at its first zero byte.
    const std::size_t at = std::strtoul(reference.c_str() + colon + 1, nullptr, 16);
    // A picture's record: its length, "lt\0\0", the picture's length, then the picture file.
    if (at + 12 > bytes.size() || bytes.compare(at + 4, 4, std::string("lt\0\0", 4)) != 0)
        return {};
    // Reads four bytes, lowest first: 10 02 00 00 gives 0x210, or 528. The casts to unsigned char
    // keep bytes of 0x80 and above from spreading their sign into the higher bits.
    const auto le = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 3])) << 24;
    };
    // The stored length is cut to what the file holds after the 12-byte header: with the record at
    // 0 in a file of 100 bytes, a length of 500 becomes 88.
    const std::size_t size = std::min<std::size_t>(le(at + 8), bytes.size() - at - 12);
    QImage image;
    image.loadFromData(reinterpret_cast<const uchar*>(bytes.data() + at + 12),
                       static_cast<int>(size));
    return image;
}

// Null asks for the form's picture, which is read from the document's Picture line since no
// control node holds it.
QImage DesignSurface::PictureOf(const host::ControlNode* control) const {
    if (control) return PictureAt(host::StringPropertyOf(*control, "Picture"));
    auto text = document_ ? document_->FormLine("Picture") : std::nullopt;
    return text ? PictureAt(*text) : QImage();
}

// No text has been decoded ahead of time, so a repaint is enough to show names, captions and menus
// in the new code page.
void DesignSurface::SetCodePage(formfile::CodePage codePage) {
    codePage_ = codePage;
    update();
}

void DesignSurface::SetSelected(const host::ControlNode* control) {
    selected_ = control;
    update();
}

void DesignSurface::SetZoom(double zoom) {
    // The lower bound also keeps zoom_ away from zero, by which the mouse handlers divide.
    zoom_ = std::clamp(zoom, 0.25, 4.0);
    Relayout();
}

// Whatever changes the form's size or the zoom has to end here; changes to the content alone need
// only update().
void DesignSurface::Relayout() {
    // The scroll area may not make the surface smaller than the form: it scrolls instead.
    setMinimumSize(sizeHint());
    updateGeometry();
    update();
}

// One visible top-level menu is enough to open the bar. FormRect moves the client area down by
// this height, so showing or hiding the last menu shifts the whole form.
int DesignSurface::MenuHeight() const {
    if (!designer_) return 0;
    for (auto* node = designer_->FirstTopLevel(); node; node = node->NextSibling())
        if (IsMenu(*node) && Flag(*node, "Visible", true)) return kMenuHeight;
    return 0;
}

// The client area before zoom, without caption and menu bar, which lie above it. With both present
// its top is at 12 + 20 + 19 = 51; a user control without menus starts at 12.
QRect DesignSurface::FormRect() const {
    const QPoint origin(kMargin, kMargin + (HasTitleBar() ? kCaptionHeight : 0) + MenuHeight());
    if (!designer_) return QRect(origin, QSize(0, 0));
    if (clientTwips_)
        return QRect(origin, QSize(TwipsToPixels(clientTwips_->width()),
                                   TwipsToPixels(clientTwips_->height())));
    // No size in the file: fit the top-level controls, with a margin.
    QRect fit(origin, QSize(160, 120));
    for (auto* node = designer_->FirstTopLevel(); node; node = node->NextSibling()) {
        if (IsMenu(*node)) continue;
        fit = fit.united(RectOf(*node, origin).adjusted(0, 0, 8, 8));
    }
    // A control with a negative Left or Top would have pulled the corner out over the margin. This
    // puts the corner back and leaves the right and bottom edges where they are.
    fit.setTopLeft(origin);
    return fit;
}

// Titles run from left to right, starting 6 pixels in, each 12 pixels wider than its text: after a
// text of 30 pixels the next title starts 42 further on. The widths use the widget's font, so
// paintEvent must draw them with that same font.
std::vector<MenuTitle> DesignSurface::MenuBar() const {
    std::vector<MenuTitle> titles;
    if (!designer_ || !MenuHeight()) return titles;
    const QRect form = FormRect();
    int x = form.left() + 6;
    for (auto* node = designer_->FirstTopLevel(); node; node = node->NextSibling()) {
        if (!IsMenu(*node) || !Flag(*node, "Visible", true)) continue;
        MenuTitle title;
        title.text = WithoutAccessKeys(Decode(host::StringPropertyOf(*node, "Caption")));
        const int width = fontMetrics().horizontalAdvance(title.text) + 12;
        title.rect = QRect(x, form.top() - kMenuHeight, width, kMenuHeight);
        x += width;
        titles.push_back(std::move(title));
    }
    return titles;
}

// The one source of order and position for both painting and hit testing. The nodes pointed to
// belong to the designer, so the list must not be kept beyond a change to it.
std::vector<DrawnControl> DesignSurface::Items() const {
    std::vector<DrawnControl> items;
    if (!designer_) return items;
    const QRect form = FormRect();
    const auto wizards = WizardsOf(*designer_);
    // The navigator's wizard, and the containers it sits in, come last at their level: drawn
    // over their siblings, and found first by a click.
    const host::ControlNode* lead = NavigatorWizard();
    // True for the lead wizard itself and for each container above it, found by climbing from the
    // wizard; false for everything when there is no lead.
    auto holdsLead = [lead](const host::ControlNode* node) {
        for (const host::ControlNode* at = lead; at; at = at->Parent())
            if (at == node) return true;
        return false;
    };
    // The lambda gets itself as a parameter because it can't call itself by name. origin is where
    // the container's coordinates start, clip the part of it that can be seen.
    auto walk = [&](auto& self, const host::ControlNode* first, QPoint origin, QRect clip,
                    int depth) -> void {
        std::vector<const host::ControlNode*> level;
        const host::ControlNode* deferred = nullptr;
        for (const host::ControlNode* node = first; node; node = node->NextSibling()) {
            // At most one node of a level can hold the lead wizard. Siblings A, L, B with the lead
            // inside L come out as A, B, L, and the order of the others is kept.
            if (!deferred && lead && holdsLead(node))
                deferred = node;
            else
                level.push_back(node);
        }
        if (deferred) level.push_back(deferred);
        for (const host::ControlNode* node : level) {
            // Skipping a hidden page also skips everything on it, as the walk goes down only from
            // nodes that get past this line.
            if (IsMenu(*node) || IsHiddenPage(*node, wizards)) continue;
            DrawnControl item;
            item.node = node;
            item.rect = RectOf(*node, origin);
            // This is the container's visible area, not yet cut to the control itself; ControlAt
            // intersects the two to find what can be clicked.
            item.clip = clip;
            item.depth = depth;
            // A Caption wins over a Text, and a control with neither shows its name, with its
            // index if it is in an array, as in "Page(2)".
            if (node->PropertyValue("Caption")) {
                item.text = WithoutAccessKeys(Decode(host::StringPropertyOf(*node, "Caption")));
            } else if (node->PropertyValue("Text")) {
                // A text kept in the .frx file is not read; the box shows none.
                const std::string text = host::StringPropertyOf(*node, "Text");
                if (formfile::ClassifyValue(text) != formfile::ValueKind::FrxReference)
                    item.text = Decode(text);
            } else {
                item.text = Decode(node->ControlName());
                if (auto index = node->ArrayIndex())
                    item.text += QStringLiteral("(%1)").arg(*index);
            }
            items.push_back(item);
            if (node->FirstChild()) {
                QRect inner = item.rect;
                // An SSTab's controls sit below its tabs.
                if (node->Class() == "SSTab") inner.setTop(inner.top() + kTabPixels);
                // Only the clip is lowered for the tabs. The children's coordinates still count
                // from the control's own top left corner.
                self(self, node->FirstChild(), item.rect.topLeft(), clip.intersected(inner),
                     depth + 1);
            }
        }
    };
    walk(walk, designer_->FirstTopLevel(), form.topLeft(), form, 0);
    return items;
}

// Takes a point before zoom. Children follow their container in the list, so the backward search
// meets the innermost control first. Null means bare form or outside it.
const host::ControlNode* DesignSurface::ControlAt(QPoint point) const {
    const auto items = Items();
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (it->rect.intersected(it->clip).contains(point)) return it->node;
    return nullptr;
}

// Describes the page shown by its place among the wizard's direct children, not by its index. With
// pages 0, 2 and 5 and ActivePage 2 the text ends in "(2), page 2 of 3"; with ActivePage 4 it says
// that none of the 3 is page 4.
QString DesignSurface::PageContext(const host::ControlNode& wizard) const {
    const std::string pageControl = host::StringPropertyOf(wizard, "PageControl");
    if (pageControl.empty()) return QStringLiteral("PageControl is empty");
    std::vector<std::int32_t> pages;
    for (auto* child = wizard.FirstChild(); child; child = child->NextSibling())
        if (host::IsPageOf(*child, pageControl)) pages.push_back(*child->ArrayIndex());
    const QString name = Decode(pageControl);
    if (pages.empty()) return QStringLiteral("%1: no pages").arg(name);
    // The children come in file order, and the place counted below is only right once the indexes
    // are sorted.
    std::sort(pages.begin(), pages.end());
    const auto active = host::LongPropertyOf(wizard, "ActivePage");
    // A missing ActivePage takes the same way as one that matches no page, shown as "?". Past the
    // next test active is therefore known to hold a value.
    auto at = active ? std::find(pages.begin(), pages.end(), *active) : pages.end();
    if (at == pages.end())
        return QStringLiteral("%1: %2 pages, none is page %3")
            .arg(name)
            .arg(pages.size())
            .arg(active ? QString::number(*active) : QStringLiteral("?"));
    return QStringLiteral("%1(%2), page %3 of %4")
        .arg(name)
        .arg(*active)
        .arg(at - pages.begin() + 1)
        .arg(pages.size());
}

const host::ControlNode* DesignSurface::NavigatorWizard() const {
    return designer_ ? designer_->LeadWizard() : nullptr;
}

QString DesignSurface::NameOf(const host::ControlNode& control) const {
    QString name = Decode(control.ControlName());
    if (auto index = control.ArrayIndex()) name += QStringLiteral("(%1)").arg(*index);
    return name;
}

QString DesignSurface::TagText(const host::ControlNode& wizard) const {
    QString name = NameOf(wizard);
    // The mark is only useful for telling several wizards apart, so a single one goes without it.
    if (designer_ && WizardControlsOf(*designer_).size() > 1 && &wizard == NavigatorWizard())
        name += QStringLiteral(" (navigator)");
    // Both texts go into one arg call, so a "%2" inside a control's name isn't taken for a place
    // to fill.
    return QStringLiteral("%1: %2").arg(name, PageContext(wizard));
}

// The reverse of the division in the mouse handlers: from layout pixels to the widget's own.
QPoint DesignSurface::WidgetPoint(QPoint surface) const {
    return QPoint(static_cast<int>(surface.x() * zoom_), static_cast<int>(surface.y() * zoom_));
}

// QRect's right() is the last pixel inside. A form 160 wide at 12 ends at 171, which with the
// margin makes 183, or 366 at zoom 2.
QSize DesignSurface::sizeHint() const {
    const QRect form = FormRect();
    return QSize(static_cast<int>((form.right() + kMargin) * zoom_),
                 static_cast<int>((form.bottom() + kMargin) * zoom_));
}

void DesignSurface::mousePressEvent(QMouseEvent* event) {
    if (!designer_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QPoint at(static_cast<int>(event->position().x() / zoom_),
                    static_cast<int>(event->position().y() / zoom_));
    // The form's rectangle is stretched upwards over menu bar and caption. A click there finds no
    // control, so ControlClicked carries null, as it does on bare form; a click on the dark ground
    // sends nothing.
    if (!FormRect()
             .adjusted(0, -(HasTitleBar() ? kCaptionHeight : 0) - MenuHeight(), 0, 0)
             .contains(at))
        return;
    emit ControlClicked(ControlAt(at));
}

void DesignSurface::contextMenuEvent(QContextMenuEvent* event) {
    if (!designer_) return;
    const QPoint at(static_cast<int>(event->pos().x() / zoom_),
                    static_cast<int>(event->pos().y() / zoom_));
    const host::ControlNode* node = ControlAt(at);
    if (!node) return;
    // The control is reported as clicked first, so that the menu opens with it selected. The loop
    // below goes on from the same node, so a slot on this signal must not destroy it.
    emit ControlClicked(node);
    // The nearest wizard at or above the control gets the menu; a control outside all wizards is
    // only reported as clicked.
    for (; node; node = node->Parent())
        if (node->IsWizard()) {
            emit WizardMenuRequested(node, event->globalPos());
            event->accept();
            return;
        }
}

// Draws one entry of Items. The caller must already have set the painter's clip and the control's
// font, since several branches measure text with the painter's font metrics.
void DesignSurface::DrawControl(QPainter& painter, const DrawnControl& item) const {
    const host::ControlNode& node = *item.node;
    const std::string_view cls = node.Class();
    const QRect r = item.rect;
    QStyle& style = classic_ ? *classic_ : *this->style();
    // The palette is built from the style's own, not the desktop's, with VB's grey for faces and
    // disabled text.
    QPalette pal = style.standardPalette();
    const QColor face(192, 192, 192);
    pal.setColor(QPalette::Button, face);
    pal.setColor(QPalette::Window, face);
    for (auto role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text})
        pal.setColor(QPalette::Disabled, role, QColor(128, 128, 128));
    const bool enabled = Flag(node, "Enabled", true);
    // Sets option.state afresh, so each branch has to call this before it adds its own flags with
    // |=.
    auto initOption = [&](QStyleOption& option) {
        option.rect = r;
        option.palette = pal;
        option.fontMetrics = painter.fontMetrics();
        option.state = enabled ? QStyle::State_Enabled : QStyle::State_None;
        if (!enabled) option.palette.setCurrentColorGroup(QPalette::Disabled);
        // ForeColor goes into the active and inactive groups only, so a disabled control keeps its
        // grey text.
        if (auto fore = ColourOf(node, "ForeColor"))
            for (auto role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text}) {
                option.palette.setColor(QPalette::Active, role, *fore);
                option.palette.setColor(QPalette::Inactive, role, *fore);
            }
    };
    const QColor fore = ColourOf(node, "ForeColor").value_or(Qt::black);
    const int alignment = Long(node, "Alignment", 0);
    const Qt::Alignment horizontal = alignment == 1   ? Qt::AlignRight
                                     : alignment == 2 ? Qt::AlignHCenter
                                                      : Qt::AlignLeft;

    if (cls == "Label") {
        // With BackStyle 0 the label is transparent, and whatever was painted before shows
        // through.
        if (Long(node, "BackStyle", 1) != 0)
            painter.fillRect(r, ColourOf(node, "BackColor").value_or(face));
        if (Long(node, "BorderStyle", 0) == 1) {
            QStyleOptionFrame frame;
            initOption(frame);
            frame.lineWidth = 1;
            frame.state |= QStyle::State_Sunken;
            style.drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);
        }
        painter.setPen(enabled ? fore : QColor(128, 128, 128));
        painter.drawText(r.adjusted(1, 0, -1, 0), int(horizontal | Qt::AlignTop | Qt::TextWordWrap),
                         item.text);
    } else if (cls == "CommandButton" ||
               ((cls == "OptionButton" || cls == "CheckBox") && Long(node, "Style", 0) == 1)) {
        QStyleOptionButton button;
        initOption(button);
        button.text = item.text;
        button.state |= QStyle::State_Raised;
        // A graphical button (Style 1) shows its BackColor; a standard one the button face.
        if (Long(node, "Style", 0) == 1)
            if (auto back = ColourOf(node, "BackColor")) {
                button.palette.setColor(QPalette::Button, *back);
                button.palette.setColor(QPalette::Window, *back);
            }
        if (const QImage picture = PictureOf(&node); !picture.isNull()) {
            button.icon = QIcon(QPixmap::fromImage(picture));
            // Leaves 4 pixels free on each side, width and height taken separately: a 32 by 32
            // picture on a 75 by 25 button gets an icon area of 32 by 17.
            button.iconSize = picture.size().boundedTo(r.size() - QSize(8, 8));
        }
        // Value is a number for a check box, with 1 as checked, but a boolean for an option
        // button. A command button is never drawn pressed, whatever its Value.
        const bool down =
            cls == "CheckBox" ? Long(node, "Value", 0) == 1 : Flag(node, "Value", false);
        if (cls != "CommandButton" && down) button.state |= QStyle::State_Sunken | QStyle::State_On;
        style.drawControl(QStyle::CE_PushButton, &button, &painter, this);
    } else if (cls == "CheckBox" || cls == "OptionButton") {
        if (auto back = ColourOf(node, "BackColor")) painter.fillRect(r, *back);
        QStyleOptionButton button;
        initOption(button);
        button.text = item.text;
        if (cls == "CheckBox") {
            const std::int32_t value = Long(node, "Value", 0);
            button.state |= value == 1   ? QStyle::State_On
                            : value == 2 ? QStyle::State_NoChange
                                         : QStyle::State_Off;
            style.drawControl(QStyle::CE_CheckBox, &button, &painter, this);
        } else {
            button.state |= Flag(node, "Value", false) ? QStyle::State_On : QStyle::State_Off;
            style.drawControl(QStyle::CE_RadioButton, &button, &painter, this);
        }
    } else if (cls == "TextBox" || cls == "ListBox" || cls == "PictureBox") {
        // Without a BackColor a picture box takes the grey of the form, while text and list boxes
        // are white.
        const QColor ground =
            ColourOf(node, "BackColor").value_or(cls == "PictureBox" ? face : QColor(Qt::white));
        painter.fillRect(r, ground);
        // The picture is drawn before the frame so that the border stays on top of it.
        if (cls == "PictureBox")
            if (const QImage picture = PictureOf(&node); !picture.isNull())
                painter.drawImage(r.topLeft(), picture);
        if (Long(node, "BorderStyle", 1) != 0) {
            QStyleOptionFrame frame;
            initOption(frame);
            frame.lineWidth = 2;
            frame.state |= QStyle::State_Sunken;
            style.drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);
        }
        painter.setPen(fore);
        const QRect inside = r.adjusted(4, 3, -4, -3);
        if (cls == "TextBox") {
            const bool multiLine = Flag(node, "MultiLine", false);
            painter.drawText(inside,
                             int(horizontal | Qt::AlignTop | (multiLine ? Qt::TextWordWrap : 0)),
                             item.text);
        } else if (cls == "ListBox") {
            // A list box shows its own name in place of entries.
            painter.drawText(inside, Qt::AlignLeft | Qt::AlignTop, Decode(node.ControlName()));
        }
    } else if (cls == "ComboBox") {
        QStyleOptionComboBox combo;
        initOption(combo);
        combo.editable = true;
        combo.frame = true;
        combo.currentText = item.text;
        combo.palette.setColor(QPalette::Base, Qt::white);
        // This draws the frame and the arrow but no text, so the text is drawn afterwards in the
        // field the style reports for it.
        style.drawComplexControl(QStyle::CC_ComboBox, &combo, &painter, this);
        painter.setPen(fore);
        painter.drawText(
            style.subControlRect(QStyle::CC_ComboBox, &combo, QStyle::SC_ComboBoxEditField, this)
                .adjusted(1, 0, 0, 0),
            Qt::AlignLeft | Qt::AlignVCenter, item.text);
    } else if (cls == "Frame") {
        if (auto back = ColourOf(node, "BackColor")) painter.fillRect(r, *back);
        // The upper border runs at half the text's height, so that the caption, drawn from the
        // very top, sits across the line.
        const int half = painter.fontMetrics().height() / 2;
        const QRect box = r.adjusted(0, half, -1, -1);
        // VB's etched border: a shadow line with a light one beside it.
        painter.setPen(QColor(128, 128, 128));
        painter.drawRect(box);
        painter.setPen(Qt::white);
        painter.drawRect(box.adjusted(1, 1, 1, 1));
        if (!item.text.isEmpty()) {
            const int width = painter.fontMetrics().horizontalAdvance(item.text) + 4;
            const QRect title(r.left() + 6, r.top(), width, painter.fontMetrics().height());
            // The ground is painted over the border first, which makes the gap in the line where
            // the caption stands.
            painter.fillRect(title, ColourOf(node, "BackColor").value_or(face));
            painter.setPen(fore);
            painter.drawText(title, Qt::AlignCenter, item.text);
        }
    } else if (cls == "SSTab") {
        const int tabs = std::max(1, Long(node, "Tabs", 3));
        // The lower bounds of 1 here and for the tabs keep the divisions below away from zero.
        const int perRow = std::max(1, Long(node, "TabsPerRow", 3));
        const int active = Long(node, "Tab", 0);
        // Rounded up: 5 tabs at 3 per row need (5 + 2) / 3 = 2 rows. The rows share the 35 pixels,
        // 17 each, and tab 4 goes to row 1, column 1. Since the total height is fixed, the panel
        // and the clip in Items stay put however many rows there are.
        const int rows = (tabs + perRow - 1) / perRow;
        const int tabHeight = kTabPixels / rows;
        const int tabWidth = r.width() / perRow;
        QRect panel = r.adjusted(0, kTabPixels, 0, 0);
        // The panel comes before the tabs, because the active tab reaches down over its top edge.
        painter.fillRect(panel, face);
        qDrawShadePanel(&painter, panel, pal, false, 1);
        for (int t = 0; t < tabs; ++t) {
            const int row = t / perRow;
            // The active tab is one pixel taller, which in a single row hides the panel's edge
            // beneath it; the others start 2 pixels lower, so the active one stands out.
            QRect tab(r.left() + (t % perRow) * tabWidth, r.top() + row * tabHeight, tabWidth,
                      tabHeight + (t == active ? 1 : 0));
            if (t != active) tab.adjust(0, 2, 0, 0);
            painter.fillRect(tab, face);
            painter.setPen(Qt::white);
            painter.drawLine(tab.topLeft(), tab.bottomLeft());
            painter.drawLine(tab.topLeft(), tab.topRight());
            painter.setPen(QColor(64, 64, 64));
            painter.drawLine(tab.topRight(), tab.bottomRight());
            // Each caption is a property of its own, named "TabCaption(0)" and so on; one that is
            // missing or empty shows as "Tab 0".
            std::string caption =
                host::StringPropertyOf(node, "TabCaption(" + std::to_string(t) + ")");
            if (caption.empty()) caption = "Tab " + std::to_string(t);
            painter.setPen(fore);
            painter.drawText(tab, Qt::AlignCenter, WithoutAccessKeys(Decode(caption)));
        }
    } else if (cls == "HScrollBar" || cls == "VScrollBar") {
        QStyleOptionSlider bar;
        initOption(bar);
        bar.orientation = cls == "HScrollBar" ? Qt::Horizontal : Qt::Vertical;
        if (bar.orientation == Qt::Horizontal) bar.state |= QStyle::State_Horizontal;
        // The range is a fixed one: the control's own limits and value aren't read, so the thumb
        // stays at the start.
        bar.minimum = 0;
        bar.maximum = 100;
        bar.pageStep = 10;
        bar.subControls = QStyle::SC_All;
        style.drawComplexControl(QStyle::CC_ScrollBar, &bar, &painter, this);
    } else if (cls == "Shape") {
        painter.setPen(QPen(fore, 1));
        // drawRect with a thin pen covers one pixel more than the rectangle's width and height, so
        // the outline is pulled in by one to stay inside.
        const QRect shape = r.adjusted(0, 0, -1, -1);
        switch (Long(node, "Shape", 0)) {
            case 2:
            case 3:
                painter.drawEllipse(shape);
                break;
            case 4:
            case 5:
                painter.drawRoundedRect(shape, 6, 6);
                break;
            default:
                painter.drawRect(shape);
        }
    } else if (cls == "Line") {
        painter.setPen(QPen(ColourOf(node, "BorderColor").value_or(Qt::black), 1));
        const QPoint origin = r.topLeft();
        // The item holds only a rectangle, which doesn't tell which diagonal the line follows, so
        // the end points are read again. Taking off the unplaced rectangle's corner and adding the
        // item's moves them to the container's origin.
        const QRect local = RectOf(node, QPoint());
        const QPoint a(TwipsToPixels(Long(node, "X1", 0)), TwipsToPixels(Long(node, "Y1", 0)));
        const QPoint b(TwipsToPixels(Long(node, "X2", 0)), TwipsToPixels(Long(node, "Y2", 0)));
        painter.drawLine(a - local.topLeft() + origin, b - local.topLeft() + origin);
    } else if (cls == "Image") {
        if (const QImage picture = PictureOf(&node); !picture.isNull())
            painter.drawImage(Flag(node, "Stretch", false) ? r : QRect(r.topLeft(), picture.size()),
                              picture);
        painter.setPen(QPen(QColor(64, 64, 64), 1, Qt::DotLine));
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    } else if (node.IsWizardPage() || node.IsWizard()) {
        if (node.IsWizard()) {
            painter.fillRect(r, face);
            qDrawShadePanel(&painter, r, pal, false, 1);
        }
    } else {
        // A control the surface knows nothing of: its name in a box, as VB draws a control
        // whose library is missing.
        painter.fillRect(r, QColor(240, 240, 240));
        painter.setPen(QColor(96, 96, 96));
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        painter.setPen(Qt::black);
        painter.drawText(
            r.adjusted(3, 1, -3, -1), Qt::AlignLeft | Qt::AlignTop,
            painter.fontMetrics().elidedText(item.text, Qt::ElideRight, r.width() - 6));
    }
}

// The order of the steps is the stacking: form, grid, controls, then the navigator's frame, the
// wizards' tags and the selection's handles over everything.
void DesignSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!designer_) return;
    // From here on all coordinates are layout pixels, as FormRect, MenuBar and Items give them.
    painter.scale(zoom_, zoom_);
    const QRect form = FormRect();
    const int menu = MenuHeight();
    const int title = HasTitleBar() ? kCaptionHeight : 0;
    // The form: a caption strip and the menu bar above its client area.
    if (title) {
        const QRect captionRect(form.left(), form.top() - title - menu, form.width(), title);
        painter.fillRect(captionRect, QColor(0, 0, 128));
        painter.setPen(Qt::white);
        QFont bold = painter.font();
        bold.setBold(true);
        painter.setFont(bold);
        painter.drawText(captionRect.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         caption_.isEmpty() ? Decode(designer_->Name()) : caption_);
        // The bold face is undone because the menu titles were measured with the widget's font.
        painter.setFont(font());
    }
    const QColor face(192, 192, 192);
    if (menu) {
        painter.fillRect(QRect(form.left(), form.top() - menu, form.width(), menu), face);
        painter.setPen(Qt::black);
        // Within this loop title is a menu entry and hides the caption height of the same name,
        // which is needed again for the outline below.
        for (const auto& title : MenuBar())
            painter.drawText(title.rect, Qt::AlignCenter, title.text);
    }
    // The form's own BackColor and Picture (at its top left, at its own size).
    std::optional<QColor> back;
    if (document_)
        if (auto text = document_->FormLine("BackColor")) back = ColourOfText(*text);
    painter.fillRect(form, back.value_or(face));
    if (const QImage picture = PictureOf(nullptr); !picture.isNull()) {
        // A picture larger than the form is cut at the client area's edge.
        painter.setClipRect(form);
        painter.drawImage(form.topLeft(), picture);
        painter.setClipping(false);
    }
    // VB's grid: a dot every 120 twips, black or white as the ground asks.
    painter.setPen(back && back->lightness() < 96 ? Qt::white : Qt::black);
    for (int y = form.top(); y < form.bottom(); y += kGridPixels)
        for (int x = form.left(); x < form.right(); x += kGridPixels) painter.drawPoint(x, y);
    painter.setPen(QColor(64, 64, 64));
    painter.drawRect(form.adjusted(0, -title - menu, -1, -1));

    const DrawnControl* selected = nullptr;
    std::vector<const DrawnControl*> wizards;
    // selected and the wizards' list point into this vector, so it has to stay unchanged until the
    // end of the function.
    const auto items = Items();
    for (const auto& item : items) {
        // Replaces the clip of the item before. The clip is the container's visible area, so a
        // control reaching beyond its container is cut there.
        painter.setClipRect(item.clip);
        painter.setFont(FontOf(item.node));
        DrawControl(painter, item);
        // A selected control that Items leaves out, such as one on a hidden page, gets no handles.
        if (item.node == selected_) selected = &item;
        if (item.node->IsWizard()) wizards.push_back(&item);
    }
    painter.setClipping(false);
    // The tags below are measured and drawn with the widget's font, not with that of the last
    // control.
    painter.setFont(font());
    // The navigator's wizard among several: a frame in the selection's colour.
    if (wizards.size() > 1)
        for (const DrawnControl* wizard : wizards)
            if (wizard->node == NavigatorWizard()) {
                // The clip is 3 pixels wider than the container's, or the frame, which lies just
                // outside the wizard, would be lost where the wizard fills its container.
                painter.setClipRect(wizard->clip.adjusted(-3, -3, 3, 3));
                painter.setPen(QPen(QColor(0, 0, 128), 2, Qt::DashLine));
                painter.drawRect(wizard->rect.adjusted(-1, -1, 0, 0));
                painter.setClipping(false);
            }
    // Which page each wizard shows, in a tag on its top edge.
    for (const DrawnControl* wizard : wizards) {
        const QString text = TagText(*wizard->node);
        const int width = painter.fontMetrics().horizontalAdvance(text) + 10;
        // The tag sits near the right end and starts 8 pixels above the wizard. The clip is raised
        // by 10 so that the tag isn't cut when the wizard touches the top of its container.
        QRect tag(wizard->rect.right() - width - 4, wizard->rect.top() - 8, width,
                  painter.fontMetrics().height() + 2);
        tag = tag.intersected(wizard->clip.adjusted(0, -10, 0, 0));
        painter.fillRect(tag, QColor(255, 255, 225));
        painter.setPen(QColor(96, 96, 96));
        painter.drawRect(tag.adjusted(0, 0, -1, -1));
        painter.setPen(Qt::black);
        painter.drawText(tag, Qt::AlignCenter, text);
    }
    // The selection: VB's eight handles.
    if (selected) {
        const QRect r = selected->rect;
        const int s = 5;
        const QPoint points[] = {r.topLeft(),     QPoint(r.center().x(), r.top()),
                                 r.topRight(),    QPoint(r.right(), r.center().y()),
                                 r.bottomRight(), QPoint(r.center().x(), r.bottom()),
                                 r.bottomLeft(),  QPoint(r.left(), r.center().y())};
        // s / 2 is 2, which centres the 5-pixel square: a handle at x 50 covers 48 to 52.
        for (const QPoint& p : points)
            painter.fillRect(QRect(p - QPoint(s / 2, s / 2), QSize(s, s)), QColor(0, 0, 128));
    }
}

}  // namespace studio
