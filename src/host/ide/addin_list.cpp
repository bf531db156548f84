/*
 * Keeps the IDE's list of add-ins and takes them through connection, startup and shutdown. The
 * names come from the registry and from the registration beside it, and an entry's settings are
 * looked up there on every call. ConnectEntry and DisconnectEntry change an entry's connection
 * state, and Startup, Shutdown, ConnectAddIn, DisconnectAddIn and SetConnect all go through them.
 * During Startup and Shutdown an exception from an add-in goes to Failed, so that one add-in does
 * not stop the others; a failed connection through ConnectAddIn or SetConnect reaches the caller.
 */
#include <algorithm>

#include "host/ide/ide_state.h"

namespace host {

using platform::EqualsNoCase;
using platform::Ref;
using platform::Variant;

namespace {

// The collection add-ins see. It holds the IDE weakly, so a reference that an add-in keeps to it
// does not keep the IDE alive.
class AddInsImpl final : public platform::AddIns {
  public:
    explicit AddInsImpl(std::weak_ptr<IdeState> ide) : ide_(std::move(ide)) {}
    std::int32_t Count() override {
        auto& ide = Read();
        return static_cast<std::int32_t>(ide.addIns.size());
    }
    Ref<platform::AddIn> Item(const Variant& index) override {
        return ItemOf(Read().addIns, index, [](IdeAddIn& a) { return a.ProgId(); });
    }
    void Update() override { IdeState::Live(ide_).ReadAddIns(); }

  private:
    // Reads the list on first use only; after that it stays as it is until Update or another
    // caller reads it again.
    IdeState& Read() {
        auto& ide = IdeState::Live(ide_);
        if (!ide.addInsRead) ide.ReadAddIns();
        return ide;
    }
    std::weak_ptr<IdeState> ide_;
};

}  // namespace

Ref<platform::AddIns> MakeAddIns(std::weak_ptr<IdeState> ide) {
    return std::make_shared<AddInsImpl>(std::move(ide));
}

// Rebuilds the list from both sources. A name in both is taken once, compared without case, in the
// registry's spelling.
void IdeState::ReadAddIns() {
    auto names = platform::Registry().SubKeys(kAddInsKey);
    if (auto* beside = BesideRegistration())
        for (auto& name : beside->SubKeys(kAddInsKey))
            if (std::none_of(names.begin(), names.end(),
                             [&](const std::string& n) { return EqualsNoCase(n, name); }))
                names.push_back(name);
    // Known entries are reused rather than made again, so references held elsewhere and a live
    // connection survive a reread.
    std::vector<Ref<IdeAddIn>> next;
    for (const auto& name : names) {
        auto existing = FindAddIn(name);
        next.push_back(existing ? existing : std::make_shared<IdeAddIn>(name, weak_from_this()));
    }
    // A connected add-in stays listed even when its key is gone; otherwise Shutdown would not find
    // it and it would never be told to disconnect.
    for (const auto& entry : addIns)
        if (entry->Connect() && std::find(next.begin(), next.end(), entry) == next.end())
            next.push_back(entry);
    // Replaced only now, because FindAddIn above searches the old list.
    addIns = std::move(next);
    addInsRead = true;
}

Ref<IdeAddIn> IdeState::FindAddIn(std::string_view progId) {
    for (const auto& entry : addIns)
        if (EqualsNoCase(entry->progId_, progId)) return entry;
    return nullptr;
}

std::optional<platform::RegistryValue> IdeState::AddInValue(const std::string& progId,
                                                            std::string_view name) {
    auto key = std::string(kAddInsKey) + "\\" + progId;
    // The key decides the source, not the value: once the registry has the add-in's key, a value
    // missing there is not sought in the registration beside it.
    if (platform::Registry().KeyExists(key)) return platform::Registry().GetValue(key, name);
    if (auto* beside = BesideRegistration()) return beside->GetValue(key, name);
    return std::nullopt;
}

void IdeState::ConnectEntry(IdeAddIn& entry, int mode) {
    // Connecting twice does nothing, and the mode of the first connection stays.
    if (entry.connection_) return;
    auto object = CreateObject(entry.progId_);
    auto* extensibility = dynamic_cast<platform::IDTExtensibility2*>(object.get());
    if (!extensibility)
        platform::Raise(
            platform::kErrCannotCreateObject,
            "ActiveX component can't create object ('" + entry.progId_ + "' is not an add-in)");
    std::vector<Variant> custom;
    extensibility->OnConnection(vbe, mode, entry.shared_from_this(), custom);
    // Recorded only after OnConnection has returned, so an add-in that throws there leaves the
    // entry unconnected.
    entry.connection_ = std::move(object);
    entry.extensibility_ = extensibility;
    entry.mode_ = mode;
}

void IdeState::DisconnectEntry(IdeAddIn& entry, int removeMode) {
    if (!entry.connection_) return;
    // The entry is cleared before the add-in is called, so a second disconnect from inside
    // OnDisconnection returns at once. The local reference keeps the object alive meanwhile, as
    // extensibility is only a raw pointer into it.
    auto connection = std::move(entry.connection_);
    auto* extensibility = std::exchange(entry.extensibility_, nullptr);
    entry.mode_ = -1;
    try {
        std::vector<Variant> custom;
        extensibility->OnDisconnection(removeMode, custom);
    } catch (const std::exception& error) {
        // The failure is reported and the entry stays disconnected.
        Failed(entry.progId_ + ".OnDisconnection", error);
    }
    // The add-in's windows are hidden here, not closed; Ide::Shutdown closes them.
    for (const auto& window : windows)
        if (EqualsNoCase(window->owner_, entry.progId_)) window->visible_ = false;
}

IdeAddIn::IdeAddIn(std::string progId, std::weak_ptr<IdeState> ide)
    : progId_(std::move(progId)), ide_(std::move(ide)) {}

std::string IdeAddIn::Description() {
    auto value = IdeState::Live(ide_).AddInValue(progId_, "Description");
    return value && value->kind == platform::RegistryValue::Kind::String ? value->text : "";
}

std::string IdeAddIn::FriendlyName() {
    auto value = IdeState::Live(ide_).AddInValue(progId_, "FriendlyName");
    // A value of another kind counts as missing, and the ProgId stands in for the name.
    return value && value->kind == platform::RegistryValue::Kind::String ? value->text : progId_;
}

std::uint32_t IdeAddIn::LoadBehavior() {
    auto value = IdeState::Live(ide_).AddInValue(progId_, "LoadBehavior");
    if (!value) return 0;
    // A value that is not a DWORD is read as number text, so "3" gives 3. A missing value or text
    // that is no number gives 0, which means no connection at startup.
    if (value->kind == platform::RegistryValue::Kind::DWord) return value->number;
    double number = 0;
    return platform::ParseVbNumber(value->text, number) ? static_cast<std::uint32_t>(number) : 0;
}

void IdeAddIn::SetConnect(bool connect) {
    auto& ide = IdeState::Live(ide_);
    if (connect)
        ide.ConnectEntry(*this, platform::kConnectAfterStartup);
    else
        ide.DisconnectEntry(*this, platform::kDisconnectUserClosed);
}

void Ide::Startup() {
    auto& ide = *state_;
    if (ide.started || ide.shutDown) return;
    ide.ReadAddIns();
    // A copy, because an add-in may cause a reread while it connects, and that replaces addIns.
    auto entries = ide.addIns;
    for (const auto& entry : entries) {
        // The lowest bit asks for connection at startup: 3 has it, 2 does not.
        if (!(entry->LoadBehavior() & 1)) continue;
        try {
            ide.ConnectEntry(*entry, platform::kConnectStartup);
        } catch (const std::exception& error) {
            ide.Failed(entry->progId_ + ".OnConnection", error);
        }
    }
    // Set between the two passes: from here on ConnectAddIn refuses the startup mode, and a nested
    // Startup returns at once.
    ide.started = true;
    for (const auto& entry : entries) {
        // Tested at the entry's turn, since an earlier callback may have disconnected it. An entry
        // already connected in startup mode before Startup ran is included.
        if (entry->ConnectMode() != platform::kConnectStartup) continue;
        try {
            std::vector<Variant> custom;
            entry->extensibility_->OnStartupComplete(custom);
        } catch (const std::exception& error) {
            ide.Failed(entry->progId_ + ".OnStartupComplete", error);
        }
    }
}

Ref<IdeAddIn> Ide::ConnectAddIn(std::string_view progId, int connectMode) {
    auto& ide = *state_;
    if (connectMode < platform::kConnectAfterStartup ||
        connectMode > platform::kConnectCommandLine ||
        (connectMode == platform::kConnectStartup && ide.started) || ide.shutDown)
        platform::Raise(platform::kErrInvalidProcedureCall);
    auto entry = ide.FindAddIn(progId);
    // An unknown name causes one reread, which finds an add-in registered since the last read and
    // also fills a list not read yet.
    if (!entry) {
        ide.ReadAddIns();
        entry = ide.FindAddIn(progId);
    }
    if (!entry) platform::Raise(platform::kErrSubscriptOutOfRange);
    ide.ConnectEntry(*entry, connectMode);
    return entry;
}

void Ide::DisconnectAddIn(std::string_view progId) {
    // A name that is not in the list is ignored without a reread.
    if (auto entry = state_->FindAddIn(progId))
        state_->DisconnectEntry(*entry, platform::kDisconnectUserClosed);
}

void Ide::Shutdown() {
    auto& ide = *state_;
    if (ide.shutDown) return;
    // Set before any add-in is called, so a nested Shutdown returns at once and ConnectAddIn
    // refuses new connections.
    ide.shutDown = true;
    auto entries = ide.addIns;
    for (const auto& entry : entries) {
        if (!entry->Connect()) continue;
        try {
            std::vector<Variant> custom;
            entry->extensibility_->OnBeginShutdown(custom);
        } catch (const std::exception& error) {
            ide.Failed(entry->progId_ + ".OnBeginShutdown", error);
        }
    }
    // A separate pass, so that every connected add-in hears of the shutdown before the first one
    // is disconnected.
    for (const auto& entry : entries)
        ide.DisconnectEntry(*entry, platform::kDisconnectHostShutdown);
    // A copy, so a Close that changes the window list does not disturb the loop.
    auto windows = ide.windows;
    for (const auto& window : windows) {
        try {
            window->Close();
        } catch (const std::exception& error) {
            ide.Failed("UserDocument.Terminate", error);
        }
    }
    // Last, so the callbacks above still find the projects and the selection in place.
    ide.selected.reset();
    ide.projects.clear();
}

}  // namespace host
