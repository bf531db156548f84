/*
 * Builds wizard behaviours that vary the reported page range and the response to an active-page
 * write. The factories set fields on a new shared object, and Pages and TakeActivePage consult
 * those fields on each call.
 */
#include "support/fixture_wizard.h"

namespace testing_support {

std::shared_ptr<FixtureWizardBehaviour> FixtureWizardBehaviour::FixedRange(std::int32_t first,
                                                                           std::int32_t last) {
    auto b = std::make_shared<FixtureWizardBehaviour>();
    b->fixedRange = std::make_pair(first, last);
    // Accept bypasses the base class, so a requested page is returned unchanged even when it lies
    // outside first to last.
    b->activePageWrites = ActivePageWrites::Accept;
    return b;
}

std::shared_ptr<FixtureWizardBehaviour> FixtureWizardBehaviour::RefusingActivePage(
    std::int32_t error) {
    auto b = std::make_shared<FixtureWizardBehaviour>();
    b->activePageWrites = ActivePageWrites::Refuse;
    b->refuseError = error;
    return b;
}

std::shared_ptr<FixtureWizardBehaviour> FixtureWizardBehaviour::AcceptingActivePage() {
    auto b = std::make_shared<FixtureWizardBehaviour>();
    b->activePageWrites = ActivePageWrites::Accept;
    return b;
}

host::WizardBehaviour::Range FixtureWizardBehaviour::Pages(const Range& derived) const {
    // Without a fixed range, as with the other two factories, the caller's range passes through.
    if (!fixedRange) return derived;
    return Range{true, fixedRange->first, fixedRange->second};
}

std::int32_t FixtureWizardBehaviour::TakeActivePage(std::int32_t requested,
                                                    const Range& reported) const {
    switch (activePageWrites) {
        case ActivePageWrites::Accept:
            return requested;
        case ActivePageWrites::Refuse:
            // There is no break because Raise is relied on not to return; otherwise control would
            // drop into Clamp.
            platform::Raise(refuseError);
        case ActivePageWrites::Clamp:
            break;
    }
    // Only Clamp gets here, leaving the base class to decide from the request and the reported
    // range.
    return host::WizardBehaviour::TakeActivePage(requested, reported);
}

}  // namespace testing_support
