/*
 * Keeps the one ordered list of command modules and walks it for each phase of a run. Registration
 * and creation go forward, closing goes backward, so a module is closed before those created ahead
 * of it.
 */
#include "launch/ModuleTable.h"

#include "audio/AudioCommands.h"
#include "graphics/GraphicsCommands.h"
#include "host/CoreCommands.h"
#include "input/InputCommands.h"
#include "io/BankCommands.h"
#include "io/FileSystemCommands.h"
#include "io/StreamCommands.h"
#include "language/BasicCommands.h"
#include "language/MathCommands.h"
#include "language/StringCommands.h"
#include "net/NetGameCommands.h"
#include "net/SocketsCommands.h"

#include <array>

namespace trevok {

std::span<const CommandModule> standardModules() {
    // Built on the first call and kept until the process exits, so the returned span stays valid.
    static const std::array<CommandModule, 11> modules{
        basicModule(),   mathModule(),       stringModule(),  streamModule(),
        socketsModule(), fileSystemModule(), bankModule(),    graphicsModule(),
        inputModule(),   audioModule(),      netGameModule(),
    };
    return modules;
}

void registerAllSymbols(RegisterSymbolFn registerSymbol) {
    core_register(registerSymbol);
    for (const CommandModule& module : standardModules()) module.registerSymbols(registerSymbol);
}

size_t createModules(std::span<const CommandModule> modules) {
    size_t created = 0;
    while (created < modules.size() && modules[created].create()) ++created;
    // The count is also the index of the module that failed: if the third fails, 2 is returned and
    // modules[2] is the culprit.
    return created;
}

void closeModules(std::span<const CommandModule> modules) {
    // Testing before the decrement lets the unsigned index reach 0 without wrapping, and an empty
    // span closes nothing.
    for (size_t i = modules.size(); i-- > 0;) modules[i].close();
}

}  // namespace trevok
