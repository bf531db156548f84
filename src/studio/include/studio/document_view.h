#pragma once
// A user document drawn from its control view: every constituent control at its design
// position and size (twips / 15 = pixels), in the document's tab order, enabled and captioned
// as the document says. Presses and the focus entering the view go back to the document.
#include <QWidget>
#include <functional>
#include <map>
#include <utility>

#include "platform/userdocument.h"

class QAbstractButton;
class QLabel;

namespace studio {

/// Twips per pixel at the usual screen resolution.
inline constexpr int kTwipsPerPixel = 15;
/// Pixels of a design value in twips (rounded towards negative infinity, as VB's ScaleX).
int TwipsToPixels(std::int32_t twips);

class DocumentView : public QWidget {
    Q_OBJECT
  public:
    /// The press of a button: name and array index (-1 when it is no array member).
    using PressHandler = std::function<void(const std::string& name, std::int32_t index)>;

    explicit DocumentView(platform::Ref<platform::UserDocument> document,
                          QWidget* parent = nullptr);
    ~DocumentView() override;

    const platform::Ref<platform::UserDocument>& Document() const noexcept { return document_; }

    /// Replaces what a press does; by default it calls the document's Click.
    void SetPressHandler(PressHandler handler) { press_ = std::move(handler); }
    /// Called when the focus moves into the view from outside it (the document's EnterFocus
    /// belongs to whoever hosts the window).
    void SetFocusHandler(std::function<void()> handler) { focus_ = std::move(handler); }

    /// The widget that stands for a constituent control, or nullptr.
    QWidget* ControlWidget(const std::string& name, std::int32_t index = -1) const;
    /// Reads the control view again: enabled state, captions, tooltips, pictures.
    void Refresh();
    /// The caption a label shows: the document's, or the one ShowCaption put there.
    QString Caption(const std::string& name, std::int32_t index = -1) const;
    /// Shows text on a label in place of the document's caption, until the document gives the
    /// label another caption or a button is pressed: an undo shows the label as it was, which
    /// the document itself never sets again.
    void ShowCaption(const std::string& name, std::int32_t index, const QString& text);

    QSize sizeHint() const override;

  signals:
    /// After every press, whatever its outcome.
    void Pressed(QString name, int index);
    /// After the view took the document's state again.
    void Refreshed();

  private:
    void Build();
    void Apply(const platform::ControlView& view, QWidget& widget);
    void OnFocusChanged(QWidget* old, QWidget* now);

    platform::Ref<platform::UserDocument> document_;
    PressHandler press_;
    std::function<void()> focus_;
    std::map<std::pair<std::string, std::int32_t>, QWidget*> widgets_;
    std::vector<std::pair<std::string, std::int32_t>> layout_;  // the controls as built
    struct Shown {
        std::string documentCaption;  // what the document said when the text was put there
        QString text;
    };
    std::map<std::pair<std::string, std::int32_t>, Shown> shown_;
    QSize extent_;
};

}  // namespace studio
