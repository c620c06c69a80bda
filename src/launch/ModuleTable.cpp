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

namespace {
const std::array<CommandModule, 11> kModules{{
    {"basic", basic_register, basic_create, basic_close, "basic_create failed"},
    {"math", math_register, math_create, math_close, "math_create failed"},
    {"string", string_register, string_create, string_close, "string_create failed"},
    {"stream", stream_register, stream_create, stream_close, "stream_create failed"},
    {"sockets", sockets_register, sockets_create, sockets_close, "sockets_create failed"},
    {"filesystem", filesystem_register, filesystem_create, filesystem_close,
     "filesystem_create failed"},
    {"bank", bank_register, bank_create, bank_close, "bank_create failed"},
    {"graphics", graphics_register, graphics_create, graphics_close, "graphics_create failed"},
    {"input", input_register, input_create, input_close, "input_create failed"},
    {"audio", audio_register, audio_create, audio_close, "audio_create failed"},
    {"multiplay", multiplay_register, multiplay_create, multiplay_close,
     "multiplay_create failed"},
}};
}  // namespace

std::span<const CommandModule> standardModules() { return kModules; }

void registerAllSymbols(RegisterSymbolFn registerSymbol) {
    core_register(registerSymbol);
    for (const CommandModule& module : kModules) module.registerSymbols(registerSymbol);
}

size_t createModules(std::span<const CommandModule> modules) {
    size_t created = 0;
    while (created < modules.size() && modules[created].create()) ++created;
    return created;
}

void closeModules(std::span<const CommandModule> modules) {
    for (size_t i = modules.size(); i-- > 0;) modules[i].close();
}

}  // namespace trevok
