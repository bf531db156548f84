#include "studio/document_view.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>
#include <cmath>

#include "platform/error.h"

namespace studio {

int TwipsToPixels(std::int32_t twips) {
    return static_cast<int>(std::floor(static_cast<double>(twips) / kTwipsPerPixel));
}

namespace {

QString Text(const std::string& text) {
    return QString::fromLatin1(text.data(), text.size());
}

QRect RectOf(const platform::ControlView& view) {
    return QRect(TwipsToPixels(view.left), TwipsToPixels(view.top), TwipsToPixels(view.width),
                 TwipsToPixels(view.height));
}

QIcon IconOf(std::span<const std::uint8_t> picture) {
    if (picture.empty()) return QIcon();
    QPixmap pixmap;
    pixmap.loadFromData(picture.data(), static_cast<uint>(picture.size()), "ICO");
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

std::string KeyName(const platform::ControlView& view) {
    return view.index < 0 ? view.name : view.name + "(" + std::to_string(view.index) + ")";
}

}  // namespace

DocumentView::DocumentView(platform::Ref<platform::UserDocument> document, QWidget* parent)
    : QWidget(parent), document_(std::move(document)) {
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(true);
    press_ = [this](const std::string& name, std::int32_t index) { document_->Click(name, index); };
    Build();
    // Widgets are only updated in place or deleted later, so refreshing inside a press of one
    // of them is safe.
    document_->SetChangeListener([this] { Refresh(); });
    connect(qApp, &QApplication::focusChanged, this, &DocumentView::OnFocusChanged);
}

DocumentView::~DocumentView() {
    document_->SetChangeListener({});
}

QWidget* DocumentView::ControlWidget(const std::string& name, std::int32_t index) const {
    auto it = widgets_.find({name, index});
    return it == widgets_.end() ? nullptr : it->second;
}

QSize DocumentView::sizeHint() const {
    return extent_;
}

void DocumentView::Build() {
    for (auto& [key, widget] : widgets_) {
        widget->hide();
        widget->deleteLater();
    }
    widgets_.clear();
    layout_.clear();
    extent_ = QSize();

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
        if (auto it = containers.find(view.container);
            !view.container.empty() && it != containers.end()) {
            parent = widgets_.count({it->second->name, it->second->index})
                         ? widgets_[{it->second->name, it->second->index}]
                         : nullptr;
            origin = RectOf(*it->second).topLeft();
        }
        QWidget* widget = nullptr;
        switch (view.kind) {
            case platform::ControlKind::CommandButton: {
                auto* button = new QToolButton(parent ? parent : this);
                button->setFocusPolicy(Qt::StrongFocus);
                button->setAutoRaise(false);
                const std::string name = view.name;
                const std::int32_t index = view.index;
                connect(button, &QToolButton::clicked, this, [this, name, index] {
                    try {
                        press_(name, index);
                    } catch (const platform::VbError& error) {
                        qWarning("Press of %s failed: %s", name.c_str(),
                                 error.Description().c_str());
                    }
                    emit Pressed(Text(name), index);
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
        widget->setObjectName(Text(KeyName(view)));
        QRect rect = RectOf(view).translated(-origin);
        widget->setGeometry(rect);
        extent_ = extent_.expandedTo(QSize(RectOf(view).right() + 1, RectOf(view).bottom() + 1));
        widgets_[{view.name, view.index}] = widget;
        layout_.emplace_back(view.name, view.index);
        Apply(view, *widget);
        if (widget->focusPolicy() != Qt::NoFocus) {
            if (previous) setTabOrder(previous, widget);
            previous = widget;
        }
    }
    // A strip stands behind the controls drawn over it.
    for (auto* strip : strips) strip->lower();
    updateGeometry();
}

void DocumentView::Apply(const platform::ControlView& view, QWidget& widget) {
    widget.setEnabled(view.enabled);
    widget.setVisible(view.visible);
    widget.setToolTip(Text(view.toolTip));
    if (auto* button = qobject_cast<QToolButton*>(&widget)) {
        if (view.graphical) {
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
            button->setIcon(IconOf(view.picture));
            button->setIconSize(QSize(16, 16));
            button->setText(QString());
            // The tooltip is the button's only name; give it to accessibility too.
            button->setAccessibleName(Text(view.toolTip));
        } else {
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            button->setText(Text(view.caption));
        }
    } else if (auto* label = qobject_cast<QLabel*>(&widget)) {
        label->setText(Text(view.caption));
    }
}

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

void DocumentView::OnFocusChanged(QWidget* old, QWidget* now) {
    auto inside = [this](QWidget* w) { return w && (w == this || isAncestorOf(w)); };
    if (inside(now) && !inside(old) && focus_) focus_();
}

}  // namespace studio
