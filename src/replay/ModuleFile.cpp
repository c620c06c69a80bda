/*
 * Reads a whole module file into memory, links it against the current runtime's link table and
 * hands back its entry point and symbols.
 */
#include "replay/ModuleFile.h"

#include "runtime/Resources.h"
#include "trevok/runtime.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace trevok::replay {

std::optional<LoadedModule> loadModuleFile(const std::string& path, std::string* failure) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // `failure` may be null; the empty optional alone then tells the caller that loading
        // failed.
        if (failure) *failure = path + ": cannot read the module file";
        return std::nullopt;
    }
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A bound executable carries its module as a resource.
    if (auto bound = resources::find(path, resources::kRcData, resources::kModuleId)) image = std::move(*bound);
    LinkResult result = linkModule(image, buildLinkTable(*runtimeGetRuntime()));
    if (!result.ok()) {
        if (failure) *failure = result.message();
        return std::nullopt;
    }
    // The symbols are moved out because `result` ends with this call.
    return LoadedModule{result.entry, std::move(result.symbols)};
}

}  // namespace trevok::replay
