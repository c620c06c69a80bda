/*
 * Drives a BASIC program from source files to module images, and supplies the two inputs that
 * needs: a table of built-in commands and a file reader. Compilation stops at the first stage that
 * fails, leaving the results of earlier stages in the returned structure.
 */
#include "BasicCompiler.h"

#include "Toolchain.h"
#include "platform/os/FileRead.h"
#include "runtime/CommandRegistry.h"

namespace trevok::basic {

BuiltinTable runtimeBuiltins() {
    BuiltinTable table;
    CommandRegistry& registry = CommandRegistry::instance();
    // The registry is shared by the process, so it is emptied again only if it was empty on entry;
    // otherwise entries another user relies on would vanish.
    bool filledHere = registry.empty();
    registry.fill();
    for (const RegistryEntry& entry : registry.entries()) table.addSignature(entry.signature);
    if (filledHere) registry.clear();
    return table;
}

FileReader folderReader(const std::string& folder) {
    return [folder](const std::string& name) -> std::optional<std::string> {
        std::string path = folder.empty() || name.starts_with('/') ? name : folder + "/" + name;
        platform::InputFile file = platform::readInputFile(path);
        if (!file.ok) return std::nullopt;
        return std::string(file.bytes.begin(), file.bytes.end());
    };
}

Compilation compileProgram(const std::string& mainName, const FileReader& reader,
                           const BuiltinTable& builtins, const GeneratorOptions& options,
                           bool makeModule) {
    Compilation result;
    result.frontEnd = checkSources(mainName, reader, builtins);
    if (!result.frontEnd.ok()) return result;
    // The portable C is generated with native off even for a native build, because the native
    // module is built over this module's image.
    GeneratorOptions moduleOptions = options;
    moduleOptions.native = false;
    result.cSource = generateC(*result.frontEnd.program, moduleOptions);
    if (options.native) result.nativeSource = generateC(*result.frontEnd.program, options);
    if (!makeModule) return result;
    auto built = buildModule(result.cSource);
    if (auto* problem = std::get_if<std::string>(&built)) {
        result.internalError = *problem;
        return result;
    }
    result.module = std::move(std::get<std::vector<uint8_t>>(built));
    if (!options.native) return result;
    auto native = buildNativeModule(result.nativeSource, result.module);
    // A failure here still leaves the finished module in the result.
    if (auto* problem = std::get_if<std::string>(&native)) result.internalError = *problem;
    else result.native = std::move(std::get<std::vector<uint8_t>>(native));
    return result;
}

}  // namespace trevok::basic
