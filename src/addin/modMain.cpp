/*
 * Defines the shared connection references once, each empty at load.
 */
#include "addin/modMain.h"

namespace addin {

platform::Ref<platform::VBE> gvbeInstance;
platform::Ref<platform::Window> gwinToolWindow;
platform::Ref<platform::Object> gdocQuire;

}  // namespace addin
