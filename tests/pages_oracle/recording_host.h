#pragma once
// A host that stands between the add-in and the design host's model. It forwards every call,
// counts them, keeps one record of every write, addition and removal the add-in asks for with
// how it ended (the model's own log only sees what reaches it), and refuses or fails what a
// test tells it to: Index writes of chosen pages, lookups at chosen indexes, removals of chosen
// pages. Pages are chosen by their Tag, so that two forms built alike fail alike.
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/vbide.h"

namespace oracle {

/// Calls the add-in made through the host, by kind.
struct HostCalls {
    std::uint64_t lookups = 0;        ///< VBControls.Item with an array index
    std::uint64_t failedLookups = 0;  ///< the lookups among them that raised
    std::uint64_t arrayIndexes = 0;   ///< VBControls.ArrayIndexes
    std::uint64_t namedItems = 0;     ///< VBControls.Item with the index omitted
    std::uint64_t enumerated = 0;     ///< ControlEnumerator.Next, the end included
    std::uint64_t reads = 0;          ///< Property.Value
    std::uint64_t writes = 0;         ///< Property.Value =, refused ones included
    std::uint64_t structural = 0;     ///< VBControls.Add and Remove
    std::uint64_t navigation = 0;     ///< every other call (Collection, Properties.Item, ...)

    std::uint64_t Total() const {
        return lookups + namedItems + arrayIndexes + enumerated + reads + writes + structural +
               navigation;
    }
};

/// What the host refuses or fails.
struct Faults {
    /// Index writes to pages with these tags raise 380, and change nothing.
    std::set<std::string> stuckTags;
    /// VBControls.Item at these array indexes raises 9 whatever the form holds.
    std::set<std::int32_t> blindIndexes;
    /// Removal of pages with these tags raises 70.
    std::set<std::string> fixedTags;
    /// VBControls.ArrayIndexes raises 5, as a host without an answer may.
    bool noArrayIndexes = false;
    /// Lookups (Item with an index) beyond this many throw LookupBudgetExhausted.
    std::uint64_t lookupBudget = std::numeric_limits<std::uint64_t>::max();
};

/// Thrown when the lookup budget is spent; no VbError, so that no trap of the add-in drops it.
struct LookupBudgetExhausted : std::exception {
    const char* what() const noexcept override { return "lookup budget exhausted"; }
};

class RecordingHost {
  public:
    explicit RecordingHost(Faults faults = {});
    ~RecordingHost();
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    /// The control as the add-in is to see it: every object reached from it is wrapped too.
    platform::Ref<platform::VBControl> Wrap(const platform::Ref<platform::VBControl>& control);

    const HostCalls& Calls() const;
    void ResetCalls();
    /// One line per request, in order: "Pages(4).Index=3", "!Pages(4).Index=3 #380" (refused),
    /// "+VellumWizardControl.FolioPage FolioPage1", "-Pages(2)", "!-Pages(2) #70". Name and
    /// index are the control's before the request.
    const std::vector<std::string>& Record() const;
    void ClearRecord();
    Faults& GetFaults();

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace oracle
