/*
 * Shows a run's error text in a box with one Ok button, null as empty text.
 */
#include "runtime/StandaloneDebugger.h"

#include "platform/MessageBox.h"

namespace trevok {

void StandaloneDebugger::onError(const char* text) {
    platform::showMessageBox("Error!", text ? text : "", platform::BoxButtons::Ok,
                             platform::BoxIcon::Error);
}

}  // namespace trevok
