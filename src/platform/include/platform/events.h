#pragma once
// Event sources and the VB `WithEvents` field that subscribes to them.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/object.h"

namespace platform {

/// An active subscription; dropping it (or Reset) unsubscribes. Move-only. Safe to outlive
/// the source: it then does nothing.
class Subscription {
  public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& o) noexcept : cancel_(std::exchange(o.cancel_, {})) {}
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            Reset();
            cancel_ = std::exchange(o.cancel_, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { Reset(); }

    /// Unsubscribes now; a second call does nothing.
    void Reset() {
        if (auto c = std::exchange(cancel_, {})) c();
    }
    explicit operator bool() const noexcept { return static_cast<bool>(cancel_); }

  private:
    std::function<void()> cancel_;
};

/// The sinks of one event source, for hosts. Fire calls every sink subscribed when it
/// starts, in subscription order, synchronously; a sink removed during the firing is not
/// called. An exception from a sink stops the firing and reaches the host's caller, as a
/// failing event call does in VB.
template <class Sink>
class SinkList {
  public:
    /// Subscribes sink (not owned; it must unsubscribe before it dies).
    Subscription Add(Sink* sink) {
        auto id = state_->next++;
        state_->sinks.emplace_back(id, sink);
        std::weak_ptr<State> weak = state_;
        return Subscription([weak, id] {
            if (auto s = weak.lock())
                std::erase_if(s->sinks, [id](const auto& e) { return e.first == id; });
        });
    }

    template <class F>
    void Fire(F&& call) {
        auto snapshot = state_->sinks;
        for (const auto& [id, sink] : snapshot) {
            bool live = std::any_of(state_->sinks.begin(), state_->sinks.end(),
                                    [id = id](const auto& e) { return e.first == id; });
            if (live) call(*sink);
        }
    }

    std::size_t Size() const noexcept { return state_->sinks.size(); }

  private:
    struct State {
        std::vector<std::pair<std::uint64_t, Sink*>> sinks;
        std::uint64_t next = 1;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

/// VB's `Public WithEvents X As Source`: holding a source subscribes the owner's sink to it;
/// setting another source (or Nothing) moves or drops the subscription.
template <class Source, class Sink>
class WithEvents {
  public:
    explicit WithEvents(Sink* owner) : owner_(owner) {}

    /// Set X = source.
    void Set(Ref<Source> source) {
        subscription_.Reset();
        source_ = std::move(source);
        if (source_) subscription_ = source_->Advise(owner_);
    }
    /// The source held, or Nothing.
    const Ref<Source>& Get() const noexcept { return source_; }

  private:
    Sink* owner_;
    Ref<Source> source_;
    Subscription subscription_;
};

}  // namespace platform
