#pragma once
// An ActiveX user document: what a host needs to show one in a tool window.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/object.h"

namespace platform {

/// The kind of a constituent control, as a host draws it.
enum class ControlKind { CommandButton, Label, Toolbar };

/// A read-only view of one constituent control. Positions and sizes are in twips, relative
/// to the document (a control inside a container is given in document coordinates too).
struct ControlView {
    std::string name;         ///< "cmdNav", "lblPage", "Toolbar1"
    std::int32_t index = -1;  ///< array index, -1 when the control is no array member
    ControlKind kind = ControlKind::CommandButton;
    std::string container;  ///< name of the containing control, empty on the document
    std::int32_t left = 0, top = 0, width = 0, height = 0;
    std::int32_t tabIndex = 0;
    bool enabled = true;
    bool visible = true;
    bool graphical = false;  ///< graphical style: a picture and no caption
    std::string caption;
    std::string toolTip;
    std::span<const std::uint8_t> picture;  ///< an .ico file's bytes; empty when none
};

/// A document hosted in a tool window. The host calls Initialize once after creating it,
/// Terminate once before it goes, EnterFocus whenever the focus moves into it, and Click when
/// the user presses one of its buttons. Each call runs synchronously on the host's thread.
class UserDocument : public Object {
  public:
    /// UserDocument_Initialize.
    virtual void Initialize() = 0;
    /// UserDocument_Terminate.
    virtual void Terminate() = 0;
    /// UserDocument_EnterFocus.
    virtual void EnterFocus() = 0;
    /// The constituent controls, in tab order.
    virtual std::vector<ControlView> Controls() const = 0;
    /// Presses the button name(index); raises 5 when there is no such enabled button.
    virtual void Click(std::string_view name, std::int32_t index) = 0;
    /// Called after anything a host shows has changed (enabled state, captions). One
    /// listener; an empty function removes it.
    virtual void SetChangeListener(std::function<void()> listener) = 0;
};

}  // namespace platform
