#pragma once
// modMain: the connection state that every Connect of the process shares, and the add-in's
// fixed names. All of it is used on the host's user-interface thread only.
#include <string_view>

#include "navigator/docQuire.h"
#include "pages/page_editor.h"
#include "platform/vbide.h"
#include "resources/resources.h"

namespace addin {

/// The application title: the section of the stored setting and the title of every message
/// box that has none of its own. One title for the whole component.
inline constexpr std::string_view kAppTitle = pages::kAppTitle;
/// The add-in's own entry in the host's add-in list, and the ProgID of Connect.
inline constexpr std::string_view kConnectProgId = "QuireAddin.Connect";
/// The document class the tool window hosts.
using navigator::kDocQuireProgId;
/// The key under which the host remembers the tool window's position.
inline constexpr std::string_view kToolWindowPositionKey = "_Q_U_I_R_E_";
/// Where DisplayOnConnect is kept: application name, section kAppTitle, key.
inline constexpr std::string_view kSettingsAppName = "Microsoft Visual Basic AddIns";
inline constexpr std::string_view kDisplayOnConnectKey = "DisplayOnConnect";
/// The class name that makes a control the wizard control (compared exactly).
inline constexpr std::string_view kWizardClassName = "FolioCtl";

/// Resource ids: the tool window caption, the button caption and the button face.
using resources::kResButtonCaption;
using resources::kResButtonFace;
using resources::kResToolWindowCaption;

/// The host's root object: replaced at every connection, never released.
extern platform::Ref<platform::VBE> gvbeInstance;
/// The tool window, or none: set when the window is created, none after a disconnection
/// that deleted the button and after the host's shutdown.
extern platform::Ref<platform::Window> gwinToolWindow;
/// The navigator document, reached by member name only: filled by the tool window's
/// creation, never released.
extern platform::Ref<platform::Object> gdocQuire;

}  // namespace addin
