// INSTALL.EXE's body: the installer, which ends through dos_exit.
#include "install/main/main_flow.h"
#include "platform/dos/program.h"

int dos::program_main() {
    install_main();
}
