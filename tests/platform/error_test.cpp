// Every error number the host and the add-in raise has a name and VB's own description.
#include <gtest/gtest.h>

#include "platform/error.h"

namespace {

// Each constant is checked against a literal number, so a changed constant fails even if its
// description still fits. The last row, 12345, shows that a number without a description of its
// own gets the general one.
TEST(VbError, NamedNumbersCarryVbsDescriptions) {
    using namespace platform;
    const struct {
        std::int32_t number;
        std::int32_t vbNumber;
        const char* description;
    } cases[] = {
        {kErrOutOfMemory, 7, "Out of memory"},
        {kErrDllLoad, 48, "Error in loading DLL"},
        {kErrPathFileAccess, 75, "Path/File access error"},
        {kErrResourceNotFound, 326, "Resource not found"},
        {kErrWrongArguments, 450, "Wrong number of arguments or invalid property assignment"},
        {kErrCannotOpenClipboard, 521, "Can't open Clipboard"},
        {kErrCannotCreateObject, 429, "ActiveX component can't create object"},
        {12345, 12345, "Application-defined or object-defined error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vbNumber);
        EXPECT_EQ(c.number, c.vbNumber);
        // Reaching the line after Raise is a failure in itself; without it, a Raise that returned
        // would skip the checks in the handler and the row would pass.
        try {
            Raise(c.number);
            ADD_FAILURE() << "Raise returned";
        } catch (const VbError& e) {
            EXPECT_EQ(e.Number(), c.vbNumber);
            EXPECT_EQ(e.Description(), c.description);
        }
    }
}

}  // namespace
