/*
 * Turns a path into a linked module in stages: check the file's kind, read it, pick out the module
 * image, link it, then load the native program if the source carries one. Each stage runs only if
 * the one before succeeded, and the first failure ends the load with a text for the caller. The
 * image is examined for a precise fault only after linking has failed, so a good module is not
 * parsed a second time here.
 */
#include "launch/ModuleFile.h"

#include "cpu/GuestArena.h"
#include "cpu/NativeProgram.h"
#include "formats/ModuleFormat.h"
#include "formats/ModuleSource.h"
#include "platform/os/FileRead.h"
#include "trevok/runtime.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace trevok::replay {

namespace {

namespace fs = std::filesystem;

// The first fault of a module image, as the loader meets it.
std::string moduleFault(std::span<const uint8_t> image, const std::string& bound) {
    ModuleReader reader(image);
    auto size = reader.readInt32();
    if (!size) return "truncated: " + bound + "shorter than a module's first word";
    if (*size < 0) return "not a module: " + bound + "starts with a negative size";
    // The negative case is gone by now, so the cast keeps the value. The size word takes 4 bytes
    // itself: an image of 100 bytes can hold at most 96 bytes of code.
    if (static_cast<uint64_t>(*size) > image.size() - 4)
        return "truncated or not a module: " + bound + "says its code is " + std::to_string(*size) +
               " bytes, but only " + std::to_string(image.size() - 4) + " follow";
    auto parsed = parseModuleImage(image);
    if (!parsed) return "truncated: " + bound + "ends inside its symbol records";
    for (const ModuleRecord& record : parsed->defined) {
        if (record.offset < 0 || static_cast<uint64_t>(record.offset) >= parsed->blob.size())
            return "damaged: " + bound + "defines " + record.name + " outside its code";
    }
    for (const auto* list : {&parsed->relative, &parsed->absolute}) {
        for (const ModuleRecord& record : *list) {
            // A patched field is 4 bytes wide, so with 100 bytes of code the last offset accepted
            // is 96. Widening to 64 bits before the addition keeps it from overflowing.
            if (record.offset < 0 || static_cast<uint64_t>(record.offset) + 4 > parsed->blob.size())
                return "damaged: " + bound + "patches a field outside its code";
        }
    }
    // Reached when the layout holds up although linking failed. The caller compares against this
    // exact text, so the two must change together.
    return "not a module";
}

}  // namespace

std::optional<LoadedModule> loadModuleFile(const std::string& path, std::string* failure) {
    return loadModuleFile(path, buildLinkTable(*runtimeGetRuntime()), failure);
}

std::optional<LoadedModule> loadModuleFile(const std::string& path, const LinkTable& table,
                                           std::string* failure) {
    auto fail = [&](const std::string& reason) {
        if (failure) *failure = path + ": " + reason;
        return std::nullopt;
    };
    // With an error_code the query does not throw; a failure shows in the returned status instead.
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) return fail("no such file");
    if (fs::is_directory(status)) return fail("a folder, not a module file");
    if (!fs::is_regular_file(status)) return fail("not a regular file");
    // Read with a size limit: a file far larger than any module or
    // executable is refused instead of read whole.
    platform::InputFile file = platform::readInputFile(path);
    if (!file.ok) return fail(file.problem);
    ModuleSource source = moduleSource(path, std::move(file.bytes));
    if (!source.found()) return fail(source.problem);
    const std::vector<uint8_t>& image = source.image;
    const std::string& bound = source.holder;
    LinkResult result = linkModule(image, table);
    if (!result.ok()) {
        // A missing symbol is passed on as the linker words it, without the path that the other
        // failures get in front.
        if (result.failure == LinkFailure::MissingSymbol) {
            if (failure) *failure = result.message();
            return std::nullopt;
        }
        std::string reason = moduleFault(image, bound);
        return fail(reason == "not a module" && bound != "the module " ? bound + "is damaged"
                                                                       : reason);
    }
    if (!source.native.empty()) {
        // Needs the entry address that linking produced, so it cannot run earlier.
        std::string problem = loadNativeProgram(source.native, result.entry, table);
        // A refused program gives back its data as a refused module does.
        if (!problem.empty()) GuestArena::instance().release(guestPointer<uint8_t>(result.entry));
        // The native loader reports by text alone, so its missing symbols are recognised by this
        // prefix and also go out without the path.
        if (problem.starts_with("Can't find symbol")) {
            if (failure) *failure = problem;
            return std::nullopt;
        }
        if (!problem.empty()) return fail(bound + problem);
    }
    return LoadedModule{result.entry, std::move(result.symbols)};
}

}  // namespace trevok::replay
