#include "launch/StandaloneDebugger.h"

#include "cpu/ErrorLocation.h"
#include "platform/window/MessageBox.h"

#include <string>

namespace trevok {

// Under the text, one line of where it happened, for the player to pass on
// to the program's author.
void StandaloneDebugger::onError(const char* text) {
    std::string message = text ? text : "";
    std::string where = errorLocationText(3, "; ");
    if (!where.empty()) message += "\n" + where;
    platform::showMessageBox("Error!", message, platform::BoxButtons::Ok, platform::BoxIcon::Error);
}

}  // namespace trevok
