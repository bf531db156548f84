#pragma once
// The design surface: the selected form drawn to scale from the designer's read-only walk, as
// VB draws it at design time: the caption and menu bar, the dot grid, and each control in its
// own look (labels, buttons, check boxes and option buttons with their values, text boxes
// with their text, frames with the caption on the border, an SSTab with its tabs). Containers
// clip what they hold; a wizard control shows only the page that holds its ActivePage, with
// that page's controls, and says which page that is. On a form with several wizards the one
// the navigator works on is drawn over the others and framed. Texts are decoded in the
// project's code page.
//
// A click selects the control under the pointer (the form, on its ground); a right click on
// a wizard asks for its menu. The surface draws at a zoom factor; everything it reports
// (Items, FormRect) is at 100%.
#include <QWidget>
#include <optional>
#include <vector>

#include "formfile/text.h"
#include "host/files/form_document.h"
#include "host/model/designer.h"

class QStyle;

namespace studio {

/// One control as the surface draws it.
struct DrawnControl {
    const host::ControlNode* node = nullptr;
    QString text;  ///< the caption, or the name with its index
    QRect rect;    ///< in surface pixels
    QRect clip;    ///< what the containers above it leave visible
    int depth = 0;
};

/// The menu bar's entries: the captions of the form's top-level visible menus.
struct MenuTitle {
    QString text;
    QRect rect;
};

class DesignSurface : public QWidget {
    Q_OBJECT
  public:
    explicit DesignSurface(QWidget* parent = nullptr);
    ~DesignSurface() override;

    /// Shows designer (Nothing: an empty surface). clientTwips is the form's client area when
    /// the file gives it; otherwise the surface fits the controls.
    void SetDesigner(platform::Ref<host::Designer> designer,
                     std::optional<QSize> clientTwips = std::nullopt, QString caption = {});
    const platform::Ref<host::Designer>& Designer() const noexcept { return designer_; }
    /// The code page texts are decoded in.
    void SetCodePage(formfile::CodePage codePage);
    /// The form file behind the designer (nullptr: none): its own lines (BackColor, Picture,
    /// Font), the controls' fonts and the binary file the pictures are read from.
    void SetDocument(const host::files::FormDocument* document);
    /// The font a control is drawn in (nullptr: the form's): its own Font group, else its
    /// container's, up to the form's, else VB's default.
    QFont FontOf(const host::ControlNode* control) const;
    /// A picture property's image, read from the form's binary file; null when there is none
    /// or it cannot be decoded (BMP, ICO, GIF, JPEG and PNG can).
    QImage PictureOf(const host::ControlNode* control) const;
    /// Whether the designer is drawn with a title bar: a form's is, a user control's and a
    /// user document's are not.
    bool HasTitleBar() const;
    /// Marks a control as selected (nullptr: the form).
    void SetSelected(const host::ControlNode* control);
    const host::ControlNode* Selected() const noexcept { return selected_; }
    /// 1.0 is 100%.
    void SetZoom(double zoom);
    double Zoom() const noexcept { return zoom_; }

    /// The controls drawn, in drawing order (a container before what it holds), computed from
    /// the designer's current state.
    std::vector<DrawnControl> Items() const;
    /// The form's client area in surface pixels.
    QRect FormRect() const;
    /// The menu bar's titles, left to right.
    std::vector<MenuTitle> MenuBar() const;
    /// The control drawn at a point of the surface at 100% (the innermost one), or nullptr.
    const host::ControlNode* ControlAt(QPoint point) const;
    /// What a wizard shows: "fpgPage(2), page 3 of 4"; why it shows no page otherwise.
    QString PageContext(const host::ControlNode& wizard) const;
    /// The wizard the navigator works on: the one the designer leads with; nullptr on a form
    /// without wizards.
    const host::ControlNode* NavigatorWizard() const;
    /// A control's name as the surface shows it: "wizMain", "fpgPage(2)".
    QString NameOf(const host::ControlNode& control) const;
    /// The tag on a wizard's top edge: its name, whether the navigator works on it (on a form
    /// with several wizards), and its PageContext.
    QString TagText(const host::ControlNode& wizard) const;
    /// The point of the widget where a surface point at 100% is drawn.
    QPoint WidgetPoint(QPoint surface) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  signals:
    /// A left click: the control under the pointer, or nullptr for the form.
    void ControlClicked(const host::ControlNode* control);
    /// A right click on a wizard control or what it holds: the wizard, and where to show
    /// the menu (global coordinates).
    void WizardMenuRequested(const host::ControlNode* wizard, QPoint globalPos);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void Relayout();
    int MenuHeight() const;
    void DrawControl(QPainter& painter, const DrawnControl& item) const;
    QString Decode(const std::string& bytes) const;

    const formfile::Node* BlockOf(const host::ControlNode* control) const;
    QImage PictureAt(const std::string& reference) const;

    platform::Ref<host::Designer> designer_;
    const host::files::FormDocument* document_ = nullptr;
    std::optional<QSize> clientTwips_;
    QString caption_;
    formfile::CodePage codePage_ = formfile::CodePage::Windows1252;
    const host::ControlNode* selected_ = nullptr;
    double zoom_ = 1.0;
    QStyle* classic_ = nullptr;  // VB's look, whatever the desktop's style
};

}  // namespace studio
