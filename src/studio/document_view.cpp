/*
 * Shows a user document's controls as Qt widgets and keeps them in step with it. The document
 * holds the state: Build makes the widgets and notes the order of the controls, and Refresh
 * compares that order with the document's current one, then updates the widgets in place through
 * Apply or builds them anew. Clicks travel the other way, through press_ into the document, whose
 * change listener leads back to Refresh. Texts set by ShowCaption lie over the document's own
 * captions until a later press or until the document changes that caption.
 */
#include "studio/document_view.h"

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "platform/error.h"
#include "studio/text.h"

namespace studio {

// Rounds down rather than towards zero, so positions left of or above the origin step evenly with
// the others: -1 twip lands on pixel -1, where an integer cast alone would give 0.
int TwipsToPixels(std::int32_t twips) {
    return static_cast<int>(std::floor(static_cast<double>(twips) / kTwipsPerPixel));
}

namespace {

// Left, top, width and height are each rounded down on their own, so the right edge can fall one
// pixel short of the rounded sum of left and width.
QRect RectOf(const platform::ControlView& view) {
    return QRect(TwipsToPixels(view.left), TwipsToPixels(view.top), TwipsToPixels(view.width),
                 TwipsToPixels(view.height));
}

// Reads size bytes, at most 4, as a little-endian number by starting from the highest byte: 28 01
// gives 0x01, then 0x0128. There is no bounds check here, so callers compare at + size with the
// length first.
std::uint32_t Le(std::span<const std::uint8_t> b, std::size_t at, int size) {
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

// Qt's icon reader keeps the colour image of a 24-bit (or fewer) icon opaque and drops its
// AND mask; VB draws such an icon through the mask, so the ground shows through. Applies the
// mask of the icon's first image to image.
void ApplyIconMask(std::span<const std::uint8_t> ico, QImage& image) {
    // The 6-byte header and one 16-byte directory entry must be present, the type must be 1 (an
    // icon; cursors have 2), and the count at least 1.
    if (ico.size() < 6 + 16 || Le(ico, 2, 2) != 1 || Le(ico, 4, 2) < 1) return;
    const std::size_t offset = Le(ico, 6 + 12, 4);
    // The 40 bytes are the bitmap header, whose fields are read next.
    if (offset + 40 > ico.size()) return;
    const auto width = static_cast<std::int32_t>(Le(ico, offset + 4, 4));
    // The header's height counts the colour rows and the mask rows together: a 32-pixel icon says
    // 64.
    const auto height = static_cast<std::int32_t>(Le(ico, offset + 8, 4)) / 2;
    const auto bits = static_cast<int>(Le(ico, offset + 14, 2));
    // A 32-bit icon carries its own alpha and needs no mask. The size test makes sure the mask
    // fits the image Qt decoded, since the pixel loop below relies on both having the same width
    // and height.
    if (bits >= 32 || width != image.width() || height != image.height() || width <= 0) return;
    // Zero means a full palette for the depth, so a 4-bit image has 1 << 4 = 16 entries. Deeper
    // images with a zero here have no palette.
    std::size_t colours = Le(ico, offset + 32, 4);
    if (colours == 0 && bits <= 8) colours = std::size_t{1} << bits;
    // Bitmap rows are padded to whole groups of 4 bytes: 16 pixels at 1 bit take 4 bytes, and at 4
    // bits take 8.
    const auto strideOf = [](std::int32_t w, int b) {
        return static_cast<std::size_t>(((w * b + 31) / 32) * 4);
    };
    // The mask follows the header, the palette and the colour rows. For a 16 by 16 icon of 4 bits
    // that is 40 + 16 * 4 + 8 * 16 = 232 bytes after offset.
    const std::size_t maskAt = offset + Le(ico, offset, 4) + colours * 4 +
                               strideOf(width, bits) * static_cast<std::size_t>(height);
    const std::size_t maskStride = strideOf(width, 1);
    // A file cut short within its mask leaves the image as Qt decoded it.
    if (maskAt + maskStride * static_cast<std::size_t>(height) > ico.size()) return;
    // The pixels cleared below need an alpha channel, and in an indexed format setPixel would take
    // its value as a palette index.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (std::int32_t y = 0; y < height; ++y) {
        // Rows are stored bottom-up.
        const std::size_t row = maskAt + maskStride * static_cast<std::size_t>(height - 1 - y);
        for (std::int32_t x = 0; x < width; ++x) {
            // The leftmost pixel is the highest bit of its byte: x = 10 tests byte 1 with 0x80 >>
            // 2 = 0x20. A set bit means the ground shows through.
            const bool transparent = ico[row + static_cast<std::size_t>(x / 8)] & (0x80 >> (x % 8));
            if (transparent) image.setPixel(x, y, qRgba(0, 0, 0, 0));
        }
    }
}

// An empty picture or one Qt cannot decode gives a null icon, so the button is still made, just
// without an image.
QIcon IconOf(std::span<const std::uint8_t> picture) {
    if (picture.empty()) return QIcon();
    QImage image;
    if (!image.loadFromData(picture.data(), static_cast<int>(picture.size()), "ICO"))
        return QIcon();
    ApplyIconMask(picture, image);
    return QIcon(QPixmap::fromImage(image));
}

// A negative index marks a control outside an array. Index 0 is a real element, so it gives
// "Name(0)" and not "Name".
std::string KeyName(const platform::ControlView& view) {
    return view.index < 0 ? view.name : view.name + "(" + std::to_string(view.index) + ")";
}

}  // namespace

DocumentView::DocumentView(platform::Ref<platform::UserDocument> document, QWidget* parent)
    : QWidget(parent), document_(std::move(document)) {
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(true);
    // VB's default face for documents is 8 points of a small sans serif.
    QFont face = font();
    face.setPixelSize(11);
    setFont(face);
    // The click handlers made in Build look up press_ at the time of the click, so replacing it
    // later also affects buttons that already exist.
    press_ = [this](const std::string& name, std::int32_t index) { document_->Click(name, index); };
    Build();
    // Widgets are only updated in place or deleted later, so refreshing inside a press of one
    // of them is safe.
    document_->SetChangeListener([this] { Refresh(); });
    // The signal reports focus changes in the whole application; OnFocusChanged picks out those
    // that enter this view.
    connect(qApp, &QApplication::focusChanged, this, &DocumentView::OnFocusChanged);
}

// The listener captures this, so it is removed before the view goes. A document still held
// elsewhere would otherwise call into a destroyed widget.
DocumentView::~DocumentView() {
    document_->SetChangeListener({});
}

// Returns null for a control without a widget. The pointer is good until the next Build, which
// replaces the widgets.
QWidget* DocumentView::ControlWidget(const std::string& name, std::int32_t index) const {
    auto it = widgets_.find({name, index});
    return it == widgets_.end() ? nullptr : it->second;
}

QSize DocumentView::sizeHint() const {
    return extent_;
}

void DocumentView::Build() {
    for (auto& [key, widget] : widgets_) {
        // deleteLater takes effect only once control returns to the event loop; hiding keeps the
        // old widgets from showing among the new ones until then.
        widget->hide();
        widget->deleteLater();
    }
    widgets_.clear();
    layout_.clear();
    extent_ = QSize();

    // The containers map points into this list, so it has to live, unchanged, until the loop below
    // is done.
    const auto views = document_->Controls();
    // Containers first, so that their controls can be placed inside them.
    std::map<std::string, const platform::ControlView*> containers;
    for (const auto& view : views)
        if (view.kind == platform::ControlKind::Toolbar) containers[view.name] = &view;

    QWidget* previous = nullptr;
    std::vector<QWidget*> strips;
    for (const auto& view : views) {
        QWidget* parent = this;
        QPoint origin;
        // A control with no container, or with one that is not a toolbar of this document, is
        // placed on the view itself.
        if (auto it = containers.find(view.container);
            !view.container.empty() && it != containers.end()) {
            parent = widgets_.count({it->second->name, it->second->index})
                         ? widgets_[{it->second->name, it->second->index}]
                         : nullptr;
            // Control positions count from the document's corner, Qt's from the parent's. A
            // control at (14, 8) on a strip at (10, 5) therefore goes to (4, 3) inside it.
            origin = RectOf(*it->second).topLeft();
        }
        QWidget* widget = nullptr;
        switch (view.kind) {
            case platform::ControlKind::CommandButton: {
                auto* button = new QToolButton(parent ? parent : this);
                button->setFocusPolicy(Qt::StrongFocus);
                button->setAutoRaise(false);
                // Copies, because the click handler outlives the list that view refers to.
                const std::string name = view.name;
                const std::int32_t index = view.index;
                connect(button, &QToolButton::clicked, this, [this, name, index] {
                    // Cleared before the press, so that a caption shown while the press is
                    // handled, or by a slot of Pressed, stays.
                    shown_.clear();
                    try {
                        // An error raised by the document's code is logged here, as an exception
                        // must not pass through Qt's event dispatch. Pressed is sent after a
                        // failed press too.
                        press_(name, index);
                    } catch (const platform::VbError& error) {
                        qWarning("Press of %s failed: %s", name.c_str(),
                                 error.Description().c_str());
                    }
                    emit Pressed(FromBytes(name), index);
                });
                widget = button;
                break;
            }
            case platform::ControlKind::Label: {
                auto* label = new QLabel(parent ? parent : this);
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                widget = label;
                break;
            }
            case platform::ControlKind::Toolbar: {
                auto* strip = new QFrame(parent ? parent : this);
                strip->setFrameShape(QFrame::NoFrame);
                strip->setAutoFillBackground(true);
                strip->setBackgroundRole(QPalette::Button);
                strip->setFocusPolicy(Qt::NoFocus);
                strips.push_back(strip);
                widget = strip;
                break;
            }
        }
        widget->setObjectName(FromBytes(KeyName(view)));
        QRect rect = RectOf(view).translated(-origin);
        widget->setGeometry(rect);
        // QRect::right() is left + width - 1, hence the added 1: left 10 and width 20 give right
        // 29 and an extent of 30. The untranslated rectangle is used because the extent is
        // measured on the document.
        extent_ = extent_.expandedTo(QSize(RectOf(view).right() + 1, RectOf(view).bottom() + 1));
        widgets_[{view.name, view.index}] = widget;
        layout_.emplace_back(view.name, view.index);
        // Comes after setGeometry, since Apply may widen a label, its strip and the extent beyond
        // the design size.
        Apply(view, *widget);
        // Tab order follows the document's order of controls. Labels and strips take no focus and
        // are passed over.
        if (widget->focusPolicy() != Qt::NoFocus) {
            if (previous) setTabOrder(previous, widget);
            previous = widget;
        }
    }
    // A strip stands behind the controls drawn over it.
    for (auto* strip : strips) strip->lower();
    // The dock is never narrower than the document.
    setMinimumWidth(extent_.width());
    updateGeometry();
}

void DocumentView::Apply(const platform::ControlView& view, QWidget& widget) {
    widget.setEnabled(view.enabled);
    // Qt keeps a child added to a parent already on screen hidden until it is shown, so this call
    // also brings up the widgets of a rebuild.
    widget.setVisible(view.visible);
    widget.setToolTip(FromBytes(view.toolTip));
    if (auto* button = qobject_cast<QToolButton*>(&widget)) {
        if (view.graphical) {
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
            button->setIcon(IconOf(view.picture));
            button->setIconSize(QSize(16, 16));
            button->setText(QString());
            // The tooltip is the button's only name; give it to accessibility too.
            button->setAccessibleName(FromBytes(view.toolTip));
        } else {
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            button->setText(FromBytes(view.caption));
        }
    } else if (auto* label = qobject_cast<QLabel*>(&widget)) {
        auto shown = shown_.find({view.name, view.index});
        // The shown text holds only while the document's caption is the one it was laid over. If
        // it was set over "3" and the document now says "4", the document wins.
        if (shown != shown_.end() && shown->second.documentCaption != view.caption)
            shown_.erase(shown);
        // Looked up again because the erase above leaves the iterator invalid.
        shown = shown_.find({view.name, view.index});
        label->setText(shown != shown_.end() ? shown->second.text : FromBytes(view.caption));
        // A text longer than the design width (a page number of several digits) widens the
        // label rather than being cut, and neither the strip it sits on nor the dock cuts it.
        const int needed = label->fontMetrics().horizontalAdvance(label->text()) + 2;
        // A shorter text lets the label fall back to its design width, while the strip and the
        // extent keep their widened size until the next Build.
        label->resize(std::max(TwipsToPixels(view.width), needed), label->height());
        QWidget* strip = label->parentWidget();
        if (strip && strip != this && strip->width() < label->geometry().right() + 1)
            strip->resize(label->geometry().right() + 1, strip->height());
        // The label may sit inside a strip, so its edge is mapped to the view before it is
        // compared with the extent.
        const int right = label->mapTo(this, QPoint(label->width(), 0)).x();
        if (right > extent_.width()) {
            extent_.setWidth(right);
            setMinimumWidth(right);
            updateGeometry();
        }
    }
}

// Widgets are kept while names and indexes match in number and order, which also keeps the
// keyboard focus where it is. A control added, removed or moved in the list causes a rebuild.
void DocumentView::Refresh() {
    const auto views = document_->Controls();
    bool same = views.size() == layout_.size();
    for (std::size_t i = 0; same && i < views.size(); ++i)
        same = layout_[i] == std::make_pair(views[i].name, views[i].index);
    if (same)
        for (const auto& view : views) Apply(view, *widgets_.at({view.name, view.index}));
    else
        Build();
    emit Refreshed();
}

// For a label this is the text on screen, including one set by ShowCaption. Other controls answer
// from the document, so a graphical button still gives its caption though its widget has no text.
// An unknown control gives an empty string.
QString DocumentView::Caption(const std::string& name, std::int32_t index) const {
    if (auto* label = qobject_cast<QLabel*>(ControlWidget(name, index))) return label->text();
    for (const auto& view : document_->Controls())
        if (view.name == name && view.index == index) return FromBytes(view.caption);
    return {};
}

void DocumentView::ShowCaption(const std::string& name, std::int32_t index, const QString& text) {
    for (const auto& view : document_->Controls())
        if (view.name == name && view.index == index) {
            // The document's present caption is stored beside the text so that Apply can tell when
            // it has changed. An unknown control stores nothing.
            shown_[{name, index}] = {view.caption, text};
            if (auto* widget = ControlWidget(name, index)) Apply(view, *widget);
        }
}

void DocumentView::OnFocusChanged(QWidget* old, QWidget* now) {
    auto inside = [this](QWidget* w) { return w && (w == this || isAncestorOf(w)); };
    // Moving between two controls of the view does not count as entering it. A null old, as when
    // the application becomes active again, counts as outside.
    if (inside(now) && !inside(old) && focus_) focus_();
}

}  // namespace studio
