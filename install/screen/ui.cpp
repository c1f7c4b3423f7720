#include "install/screen/ui.h"

#include <cstdlib> // abort

namespace {

// The run's record: bound by the session's owner for the run.
Ui* bound = nullptr;

} // namespace

void bind_ui(Ui* ui) {
    bound = ui;
}

Ui& ui() {
    // A screen call outside a run is a fault of the program, not of the user.
    if (!bound)
        std::abort();
    return *bound;
}

Ui* bound_ui() {
    return bound;
}
