#include "studio/design_surface.h"

#include <QPainter>
#include <algorithm>
#include <map>

#include "studio/document_view.h"

namespace studio {

namespace {

constexpr int kMargin = 12;
constexpr int kCaptionHeight = 20;
// Controls that have no size of their own at design time (Timer, CommonDialog) show as an
// icon of this size.
constexpr std::int32_t kIconTwips = 420;

QString Text(const std::string& text) {
    return QString::fromLatin1(text.data(), text.size());
}

// A caption as VB shows it: "&" marks the access key and "&&" stands for "&".
QString WithoutAccessKeys(const QString& caption) {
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

QString Label(const host::ControlNode& node) {
    if (node.PropertyValue("Caption")) {
        const std::string caption = host::StringPropertyOf(node, "Caption");
        if (!caption.empty()) return WithoutAccessKeys(Text(caption));
    } else if (auto text = host::StringPropertyOf(node, "Text"); !text.empty()) {
        return Text(text);
    }
    QString name = Text(node.ControlName());
    if (auto index = node.ArrayIndex()) name += QStringLiteral("(%1)").arg(*index);
    return name;
}

bool IsMenu(const host::ControlNode& node) {
    return node.Class() == "Menu";
}

// The pages each wizard hides: its page array name and the index it shows.
struct WizardPages {
    std::string pageControl;
    std::optional<std::int32_t> activePage;
};

std::vector<WizardPages> WizardsOf(const host::Designer& designer) {
    std::vector<WizardPages> wizards;
    designer.ForEachControl([&](const host::ControlNode& node, int) {
        if (node.Class() != "FolioCtl") return;
        WizardPages pages{host::StringPropertyOf(node, "PageControl"),
                          host::LongPropertyOf(node, "ActivePage")};
        if (!pages.pageControl.empty()) wizards.push_back(std::move(pages));
    });
    return wizards;
}

// A member of a wizard's page array that is not the page the wizard shows. Page names are
// matched without case, as the wizard matches them.
bool IsHiddenPage(const host::ControlNode& node, const std::vector<WizardPages>& wizards) {
    bool member = false;
    for (const auto& wizard : wizards) {
        if (!platform::EqualsNoCase(node.ControlName(), wizard.pageControl)) continue;
        member = true;
        if (wizard.activePage && node.ArrayIndex() == wizard.activePage) return false;
    }
    return member;
}

void Walk(const host::ControlNode* node, QPoint origin, QRect clip, int depth,
          const std::vector<WizardPages>& wizards, std::vector<DrawnControl>& out) {
    for (; node; node = node->NextSibling()) {
        if (IsMenu(*node) || IsHiddenPage(*node, wizards)) continue;
        const std::int32_t left = host::LongPropertyOf(*node, "Left").value_or(0);
        const std::int32_t top = host::LongPropertyOf(*node, "Top").value_or(0);
        const std::int32_t width = host::LongPropertyOf(*node, "Width").value_or(kIconTwips);
        const std::int32_t height = host::LongPropertyOf(*node, "Height").value_or(kIconTwips);
        DrawnControl item;
        item.node = node;
        item.text = Label(*node);
        item.rect = QRect(origin + QPoint(TwipsToPixels(left), TwipsToPixels(top)),
                          QSize(TwipsToPixels(width), TwipsToPixels(height)));
        item.clip = clip;
        item.depth = depth;
        out.push_back(item);
        if (node->FirstChild())
            Walk(node->FirstChild(), item.rect.topLeft(), clip.intersected(item.rect), depth + 1,
                 wizards, out);
    }
}

}  // namespace

DesignSurface::DesignSurface(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Dark);
}

void DesignSurface::SetDesigner(platform::Ref<host::Designer> designer,
                                std::optional<QSize> clientTwips, QString caption) {
    designer_ = std::move(designer);
    clientTwips_ = clientTwips;
    caption_ = std::move(caption);
    updateGeometry();
    update();
}

QRect DesignSurface::FormRect() const {
    const QPoint origin(kMargin, kMargin + kCaptionHeight);
    if (!designer_) return QRect(origin, QSize(0, 0));
    if (clientTwips_)
        return QRect(origin, QSize(TwipsToPixels(clientTwips_->width()),
                                   TwipsToPixels(clientTwips_->height())));
    // No size in the file: fit the top-level controls, with a margin.
    QRect fit(origin, QSize(160, 120));
    for (auto* node = designer_->FirstTopLevel(); node; node = node->NextSibling()) {
        if (IsMenu(*node)) continue;
        QRect r(origin + QPoint(TwipsToPixels(host::LongPropertyOf(*node, "Left").value_or(0)),
                                TwipsToPixels(host::LongPropertyOf(*node, "Top").value_or(0))),
                QSize(TwipsToPixels(host::LongPropertyOf(*node, "Width").value_or(kIconTwips)),
                      TwipsToPixels(host::LongPropertyOf(*node, "Height").value_or(kIconTwips))));
        fit = fit.united(r.adjusted(0, 0, 8, 8));
    }
    fit.setTopLeft(origin);
    return fit;
}

std::vector<DrawnControl> DesignSurface::Items() const {
    std::vector<DrawnControl> items;
    if (!designer_) return items;
    const QRect form = FormRect();
    Walk(designer_->FirstTopLevel(), form.topLeft(), form, 0, WizardsOf(*designer_), items);
    return items;
}

QSize DesignSurface::sizeHint() const {
    const QRect form = FormRect();
    return QSize(form.right() + kMargin, form.bottom() + kMargin);
}

void DesignSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!designer_) return;
    const QRect form = FormRect();
    // The form: a caption strip above its client area.
    const QRect captionRect(form.left(), form.top() - kCaptionHeight, form.width(), kCaptionHeight);
    painter.fillRect(captionRect, palette().highlight());
    painter.setPen(palette().highlightedText().color());
    painter.drawText(captionRect.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     caption_.isEmpty() ? Text(designer_->Name()) : caption_);
    painter.fillRect(form, palette().window());
    painter.setPen(palette().shadow().color());
    painter.drawRect(form.adjusted(0, -kCaptionHeight, -1, -1));

    const QColor fills[] = {QColor(250, 250, 250), QColor(236, 242, 250), QColor(245, 238, 228)};
    for (const auto& item : Items()) {
        painter.setClipRect(item.clip);
        const bool container = item.node->FirstChild() != nullptr;
        const bool wizard = item.node->Class() == "FolioCtl";
        QColor fill = wizard ? QColor(224, 232, 246) : fills[item.depth % 3];
        if (!container && !wizard) fill.setAlpha(200);
        painter.fillRect(item.rect, fill);
        painter.setPen(QPen(palette().shadow().color(), 1));
        painter.drawRect(item.rect.adjusted(0, 0, -1, -1));
        painter.setPen(palette().windowText().color());
        const QRect textRect = item.rect.adjusted(3, 1, -3, -1);
        const QString text =
            painter.fontMetrics().elidedText(item.text, Qt::ElideRight, textRect.width());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, text);
    }
}

}  // namespace studio
