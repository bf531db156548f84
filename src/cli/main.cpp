// The `quire` executable: the command's logic lives in quire_cli_core.
#include <unistd.h>

#include <iostream>

#include "cli/commands.h"
#include "cli/display.h"
#include "host/files/form_document.h"

int main(int argc, char** argv) {
    // A command closes its documents only as it ends.
    host::files::LeaveDocumentsToExit();
    // Standard output through a buffer that remembers why a write failed.
    cli::DescriptorOutput output(STDOUT_FILENO);
    std::cout.rdbuf(&output);
    cli::Io io{std::cin, std::cout, std::cerr};
    io.terminal = isatty(STDIN_FILENO) == 1;
    io.terminalFd = io.terminal ? STDIN_FILENO : -1;
    const int status = cli::Run(argc, argv, io);
    // A report that never reached its reader is a failure, as GNU tools make it: a full disk
    // or a closed descriptor must not pass for "done".
    if (const auto failure = cli::OutputFailure(std::cout)) {
        std::cerr << "quire: " << cli::OutputFailureText(*failure) << "\n";
        std::cout.rdbuf(nullptr);
        return 2;
    }
    std::cout.rdbuf(nullptr);
    return status;
}
