#pragma once
// A wizard control whose pages and ActivePage writes a test sets, to reach states the
// designer's own wizard control never produces (a fixed page range, refused or unclamped
// ActivePage writes). Install it with Designer::SetWizardBehaviour.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "host/model/designer.h"
#include "platform/error.h"

namespace testing_support {

/// A configurable fixture behaviour: an optional fixed page range and a policy for
/// ActivePage writes.
class FixtureWizardBehaviour : public host::WizardBehaviour {
  public:
    enum class ActivePageWrites { Clamp, Accept, Refuse };
    std::optional<std::pair<std::int32_t, std::int32_t>> fixedRange;  ///< FirstPage, LastPage
    ActivePageWrites activePageWrites = ActivePageWrites::Clamp;
    std::int32_t refuseError = platform::kErrInvalidPropertyValue;

    /// FirstPage/LastPage fixed at first/last; ActivePage writes taken as given.
    static std::shared_ptr<FixtureWizardBehaviour> FixedRange(std::int32_t first,
                                                              std::int32_t last);
    /// Derived range; every ActivePage write raises error.
    static std::shared_ptr<FixtureWizardBehaviour> RefusingActivePage(
        std::int32_t error = platform::kErrInvalidPropertyValue);
    /// Derived range; every ActivePage write is stored as given.
    static std::shared_ptr<FixtureWizardBehaviour> AcceptingActivePage();

    Range Pages(const Range& derived) const override;
    std::int32_t TakeActivePage(std::int32_t requested, const Range& reported) const override;
};

}  // namespace testing_support
