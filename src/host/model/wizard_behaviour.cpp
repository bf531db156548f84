/*
 * Keeps a wizard's requested page within its reported pages: with 0 to 4, a request for 7 gives 4.
 */
#include <algorithm>

#include "host/model/designer.h"

namespace host {

std::int32_t WizardBehaviour::TakeActivePage(std::int32_t requested, const Range& reported) const {
    if (!reported.any) return requested;
    return std::clamp(requested, std::min(reported.first, reported.last),
                      std::max(reported.first, reported.last));
}

}  // namespace host
