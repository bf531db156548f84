#pragma once
// The add-in connection interface: how the environment drives an add-in.
#include <vector>

#include "platform/object.h"

namespace platform {

/// How the add-in came to be connected (ext_ConnectMode).
enum ConnectMode : int {
    kConnectAfterStartup = 0,  ///< by the user, after the environment started
    kConnectStartup = 1,       ///< at the environment's start-up
    kConnectExternal = 2,      ///< by an external component
    kConnectCommandLine = 3,   ///< from the command line
};

/// Why the add-in is disconnected (ext_DisconnectMode).
enum DisconnectMode : int {
    kDisconnectHostShutdown = 0,
    kDisconnectUserClosed = 1,
};

/// The connection notifications, in the order the host sends them:
///  1. OnConnection when the host connects the add-in (any mode);
///  2. OnStartupComplete once the host's own start-up is done, for add-ins connected in
///     kConnectStartup (a host that is already up does not send it);
///  3. OnAddInsUpdate whenever the add-in list changes;
///  4. OnBeginShutdown when the host starts to close;
///  5. OnDisconnection last, when the add-in is unloaded or the host closes.
/// The host never sends OnDisconnection twice for one OnConnection.
class IDTExtensibility2 {
  public:
    virtual ~IDTExtensibility2() = default;
    /// application is the VBE; addInInst the AddIn entry that owns this connection.
    virtual void OnConnection(const Ref<Object>& application, int connectMode,
                              const Ref<Object>& addInInst, std::vector<Variant>& custom) = 0;
    virtual void OnDisconnection(int removeMode, std::vector<Variant>& custom) = 0;
    virtual void OnAddInsUpdate(std::vector<Variant>& /*custom*/) {}
    virtual void OnStartupComplete(std::vector<Variant>& custom) = 0;
    virtual void OnBeginShutdown(std::vector<Variant>& /*custom*/) {}
};

}  // namespace platform
