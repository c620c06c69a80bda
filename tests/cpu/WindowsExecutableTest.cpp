// Modules carried by Windows executables (resource RT_RCDATA 1111 of a PE32
// or PE32+ file, written here by the tests' own PE writer): found and linked
// as the module file is, and every damaged or hostile file a load failure
// that names the file and the reason.
#include "ModuleFixture.h"
#include "launch/ModuleFile.h"
#include "support/PeWriter.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>

namespace trevok {
namespace {

using testing::makePe;
using testing::PeImage;
using testing::PeKind;

std::string writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary, so the file is flushed and closed when this statement ends,
    // before the caller loads it by path. Opening truncates, so a shorter image written to the
    // same name keeps no tail of a longer one.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

// Leaves the addresses out, so two loads of one module compare equal wherever each was placed.
std::set<std::string> definedNames(const replay::LoadedModule& module) {
    std::set<std::string> names;
    for (const auto& [name, address] : module.symbols) names.insert(name);
    return names;
}

TEST(WindowsExecutable, Pe32AndPe32PlusCarryTheModuleAsTheModuleFileDoes) {
    testing::ScratchDirectory work("trevok-pe");
    const std::string modulePath = testing::modulePath("cpu_numbers");
    std::string failure;
    // The reference both executables are compared with. The assertion must stop the test on
    // failure, because plain is dereferenced below.
    auto plain = replay::loadModuleFile(modulePath, &failure);
    ASSERT_TRUE(plain) << failure;
    for (PeKind kind : {PeKind::Pe32, PeKind::Pe32Plus}) {
        std::string exe =
            writeFile(work / "game.exe", makePe(testing::readBytes(modulePath), kind).bytes);
        auto carried = replay::loadModuleFile(exe, &failure);
        ASSERT_TRUE(carried) << failure;
        EXPECT_EQ(definedNames(*carried), definedNames(*plain));
    }
}

TEST(WindowsExecutable, DamagedFilesAreLoadFailuresNamingTheReason) {
    testing::ScratchDirectory work("trevok-pe");
    const std::vector<uint8_t> module = testing::readBytes(testing::modulePath("cpu_plain"));
    const PeImage good = makePe(module, PeKind::Pe32);
    // Offset of the PE signature. Its four bytes are followed by the COFF header, which puts the
    // section count at pe + 6 and the size of the optional header at pe + 20.
    const size_t pe = 0x40;
    // The resource tree runs from type to id to language to data. The second word of an 8-byte
    // entry is an offset from the root directory, with the high bit set for a subdirectory and
    // clear for data. So 0x80000000 in the type entry leads back to the root, 0x60 there means
    // data, and 0x80000020 in the language entry means a directory. A directory keeps its count of
    // id entries at offset 14.
    struct Case {
        const char* what;
        // Patches the image in place, or replaces it whole as the last case does. Values near the
        // top of 32 bits catch end checks that wrap: 0xffffffff bytes at 0x2080 would end at
        // 0x207f in 32-bit arithmetic, which looks inside the file.
        std::function<void(PeImage&)> damage;
        // How the message must go on after the path. Cases that quote the module's size take it
        // from module.size(), so they follow the fixture.
        std::string reason;
    } cases[] = {
        {"cut inside the MS-DOS header", [](PeImage& f) { f.bytes.resize(12); },
         "damaged Windows executable: cut short inside its MS-DOS header"},
        {"PE header beyond the end", [](PeImage& f) { f.put32(0x3c, 0xfffffff0); },
         "damaged Windows executable: its PE header (at 0xfffffff0) lies outside the file"},
        {"no PE signature", [&](PeImage& f) { f.put32(pe, 0); },
         "an MS-DOS executable, not a Windows one (no PE header)"},
        {"optional header larger than the file", [&](PeImage& f) { f.put16(pe + 20, 0xffff); },
         "damaged Windows executable: its optional header lies outside the file"},
        {"unknown optional header", [](PeImage& f) { f.put16(f.at.optionalHeader, 0x107); },
         "damaged Windows executable: unknown optional header kind 0x107"},
        {"section count beyond the file", [&](PeImage& f) { f.put16(pe + 6, 0xffff); },
         "damaged Windows executable: its section table lies outside the file"},
        {"no resource directory", [](PeImage& f) { f.put32(f.at.resourceDataDirectory, 0); },
         "a Windows executable with no resources (no module in it)"},
        {"resource directory in no section",
         [](PeImage& f) { f.put32(f.at.resourceDataDirectory, 0x9000); },
         "damaged Windows executable: its resource directory (at 0x9000) lies in no section of the "
         "file"},
        {"section bytes beyond the file",
         [](PeImage& f) { f.put32(f.at.sectionTable + 40 + 20, 0xfffffe00); },
         "damaged Windows executable: its resource directory (at 0x2000) lies in no section of the "
         "file"},
        {"entry count beyond the section",
         [](PeImage& f) { f.put16(f.at.rootDirectory + 14, 0xffff); },
         "damaged Windows executable: a resource directory's entries lie outside its section"},
        {"subdirectory beyond the section",
         [](PeImage& f) { f.put32(f.at.typeEntry + 4, 0xfffffff0); },
         "damaged Windows executable: a resource directory lies outside its section"},
        {"type entry pointing back at the root",
         [](PeImage& f) { f.put32(f.at.typeEntry + 4, 0x80000000u); },
         "damaged Windows executable: its resource tree loops back on itself"},
        {"id directory naming itself",
         [](PeImage& f) {
             // The offset counts from the root directory, not from the start of the file, hence
             // the subtraction. An id directory 0x18 bytes past the root would give 0x80000018,
             // and the walk would meet the same directory again where it expects the languages.
             f.put32(f.at.idEntry + 4,
                     0x80000000u | static_cast<uint32_t>(f.at.idDirectory - f.at.rootDirectory));
         },
         "damaged Windows executable: its resource tree loops back on itself"},
        {"no RCDATA type", [](PeImage& f) { f.put32(f.at.typeEntry, 11); },
         "no module in it (the executable has no resource RT_RCDATA 1111)"},
        {"no id 1111", [](PeImage& f) { f.put32(f.at.idEntry, 1112); },
         "no module in it (the executable has no resource RT_RCDATA 1111)"},
        {"data where the ids belong", [](PeImage& f) { f.put32(f.at.typeEntry + 4, 0x60); },
         "damaged Windows executable: resource RT_RCDATA 1111: its type has data where a directory "
         "belongs"},
        {"no language", [](PeImage& f) { f.put16(f.at.languageDirectory + 14, 0); },
         "damaged Windows executable: resource RT_RCDATA 1111 has no language entry"},
        {"a directory where the data belongs",
         [](PeImage& f) { f.put32(f.at.languageEntry + 4, 0x80000020u); },
         "damaged Windows executable: resource RT_RCDATA 1111 has a directory where its data "
         "belongs"},
        {"data beyond the file", [](PeImage& f) { f.put32(f.at.dataEntry, 0x7ffff000); },
         "damaged Windows executable: resource RT_RCDATA 1111: its " +
             std::to_string(module.size()) + " bytes at 0x7ffff000 lie outside the file"},
        {"a size that wraps", [](PeImage& f) { f.put32(f.at.dataEntry + 4, 0xffffffff); },
         "damaged Windows executable: resource RT_RCDATA 1111: its 4294967295 bytes at 0x2080 lie "
         "outside the file"},
        {"file cut inside the module", [](PeImage& f) { f.bytes.resize(f.at.data + 8); },
         "damaged Windows executable: resource RT_RCDATA 1111: its " +
             std::to_string(module.size()) + " bytes at 0x2080 lie outside the file"},
        {"a module cut short inside",
         [&](PeImage& f) { f = makePe(std::span(module).first(40), PeKind::Pe32Plus); },
         "truncated or not a module: the module in it says its code is "},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so one case's damage can't decide the message of the next.
        PeImage damaged = good;
        c.damage(damaged);
        const std::string path = writeFile(work / "game.exe", damaged.bytes);
        std::string failure;
        EXPECT_FALSE(replay::loadModuleFile(path, &failure)) << c.what;
        // Compares only the start of the message: the path, two characters for ": ", and the
        // reason. A path of 20 characters and a reason of 30 compare 52. This lets the last case
        // stop before the numbers that follow "its code is ".
        EXPECT_EQ(failure.substr(0, path.size() + 2 + c.reason.size()), path + ": " + c.reason)
            << c.what;
    }
}

// A module whose code is 0x5a4d bytes long starts with "MZ", as a Windows
// executable does: it is still a module.
TEST(WindowsExecutable, AModuleThatStartsLikeAnExecutableIsStillAModule) {
    testing::ScratchDirectory work("trevok-pe");
    ModuleImage image;
    image.blob.assign(0x5a4d, 0xc3);  // ret
    image.defined.push_back({"__MAIN", 0});
    const std::vector<uint8_t> bytes = serializeModuleImage(image);
    // The file opens with the code length in little-endian order, so 0x5a4d is stored as 0x4d 'M',
    // then 0x5a 'Z'. If the format stopped doing that, the load below would no longer test the
    // clash, so the test stops here.
    ASSERT_EQ(bytes[0], 'M');
    ASSERT_EQ(bytes[1], 'Z');
    std::string failure;
    EXPECT_TRUE(replay::loadModuleFile(writeFile(work / "mz.tbm", bytes), &failure)) << failure;
}

}  // namespace
}  // namespace trevok
