// The `quire` executable: the command's logic lives in quire_cli_core.
#include <unistd.h>

#include <iostream>

#include "cli/commands.h"
#include "host/files/form_document.h"

int main(int argc, char** argv) {
    // A command closes its documents only as it ends.
    host::files::LeaveDocumentsToExit();
    cli::Io io{std::cin, std::cout, std::cerr};
    io.terminal = isatty(STDIN_FILENO) == 1;
    io.terminalFd = io.terminal ? STDIN_FILENO : -1;
    io.errTerminal = isatty(STDERR_FILENO) == 1;
    return cli::Run(argc, argv, io);
}
