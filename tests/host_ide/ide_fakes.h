#pragma once
// Recording stand-ins for what the environment hosts: an add-in and a user document. Both
// append what happens to them to a shared log, so that tests can assert on the order.
#include <functional>
#include <string>
#include <vector>

#include "platform/extensibility.h"
#include "platform/userdocument.h"
#include "platform/vbide.h"

namespace ide_fakes {

using Log = std::vector<std::string>;

class RecordingAddIn : public platform::Object, public platform::IDTExtensibility2 {
  public:
    RecordingAddIn(std::string name, Log& log) : name_(std::move(name)), log_(log) {}

    /// Runs inside OnConnection after it is logged (may raise).
    std::function<void(const platform::Ref<platform::Object>& application,
                       const platform::Ref<platform::Object>& addIn)>
        onConnection;
    /// Whether the entry said it was connected while OnConnection ran.
    bool connectedDuringOnConnection = false;

    void OnConnection(const platform::Ref<platform::Object>& application, int mode,
                      const platform::Ref<platform::Object>& addIn,
                      std::vector<platform::Variant>&) override {
        log_.push_back(name_ + " OnConnection " + std::to_string(mode));
        if (auto entry = std::dynamic_pointer_cast<platform::AddIn>(addIn))
            connectedDuringOnConnection = entry->Connect();
        if (onConnection) onConnection(application, addIn);
    }
    void OnDisconnection(int mode, std::vector<platform::Variant>&) override {
        log_.push_back(name_ + " OnDisconnection " + std::to_string(mode));
    }
    void OnStartupComplete(std::vector<platform::Variant>&) override {
        log_.push_back(name_ + " OnStartupComplete");
    }
    void OnBeginShutdown(std::vector<platform::Variant>&) override {
        log_.push_back(name_ + " OnBeginShutdown");
    }

  private:
    std::string name_;
    Log& log_;
};

class RecordingDocument : public platform::UserDocument {
  public:
    explicit RecordingDocument(Log& log) : log_(log) {}
    void Initialize() override { log_.push_back("Initialize"); }
    void Terminate() override { log_.push_back("Terminate"); }
    void EnterFocus() override { log_.push_back("EnterFocus"); }
    std::vector<platform::ControlView> Controls() const override { return {}; }
    void Click(std::string_view, std::int32_t) override {}
    void SetChangeListener(std::function<void()>) override {}

  private:
    Log& log_;
};

}  // namespace ide_fakes
