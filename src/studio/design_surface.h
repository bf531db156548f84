#pragma once
// The design surface: the selected form drawn to scale from the designer's read-only walk.
// Controls are outlined boxes with their captions or names; containers hold their children
// (clipped to them); a wizard control shows only the page that holds its ActivePage, with that
// page's controls.
#include <QWidget>
#include <optional>
#include <vector>

#include "host/model/designer.h"

namespace studio {

/// One control as the surface draws it.
struct DrawnControl {
    const host::ControlNode* node = nullptr;
    QString text;  ///< the caption, or the name with its index
    QRect rect;    ///< in surface pixels
    QRect clip;    ///< what the containers above it leave visible
    int depth = 0;
};

class DesignSurface : public QWidget {
    Q_OBJECT
  public:
    explicit DesignSurface(QWidget* parent = nullptr);

    /// Shows designer (Nothing: an empty surface). clientTwips is the form's client area when
    /// the file gives it; otherwise the surface fits the controls.
    void SetDesigner(platform::Ref<host::Designer> designer,
                     std::optional<QSize> clientTwips = std::nullopt, QString caption = {});
    const platform::Ref<host::Designer>& Designer() const noexcept { return designer_; }

    /// The controls drawn, in drawing order (a container before what it holds), computed from
    /// the designer's current state.
    std::vector<DrawnControl> Items() const;
    /// The form's client area in surface pixels.
    QRect FormRect() const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    platform::Ref<host::Designer> designer_;
    std::optional<QSize> clientTwips_;
    QString caption_;
};

}  // namespace studio
