#pragma once
#include "host/session/session.h"

namespace studio {
using Session = host::Session;
}  // namespace studio
