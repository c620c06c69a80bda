// How a program's file and folder names become paths on this machine.
// Programs written for Windows name their files the Windows way
// ("GFX\Title.BMP", "C:\Games\x\a.bmp"), and their files were often copied
// here with other cases. The rules, for every command that takes a name:
//
// - "\" separates folders, as "/" does.
// - A name that exists as written is used as written. Otherwise it is
//   looked up folder by folder without regard to case (the ASCII letters and
//   the letters of Windows-1252; an entry in UTF-8 matches the same letters
//   in Windows-1252): an entry of exactly that name wins, else the first
//   entry, in byte order, that differs only in case. From the first
//   component that has no match on, the name is kept as written, so a file
//   the program creates keeps the case it gave.
// - A drive letter ("C:\Games\x") is the folder the setting TREVOK_DRIVE_C
//   names (one setting per letter); without one the name is not found,
//   never a path from the root of this machine.
//
// Each folder's entries are kept once read, so a program that loads
// hundreds of files by names of the wrong case lists each folder once. A kept
// listing is used only while its folder is unchanged (same folder, same time
// of its last change), and only when that change is older than the file
// system's granularity of time, so that a change made in the same tick as
// the listing is not missed. Once found unchanged, a folder is not asked
// again for 100 ms: what other programs change there is seen within that
// time; what the program changes through the runtime is seen at once (every
// kept listing is checked again after such a change).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/os/Directory.h"

namespace trevok {

// Whether the command changes the entries of the folder the name lies in
// (creates, copies onto, deletes or renames it).
enum class NameUse { Reading, Changing };

class ProgramPaths {
public:
    // The host path of the name; none for a drive letter without a setting.
    std::optional<std::string> find(std::string_view name, NameUse use = NameUse::Reading);

private:
    struct Folder {
        platform::FolderStamp stamp;
        bool settled = false;    // changed long enough before it was read to be kept
        int64_t checkedAt = 0;   // when the stamp was last found unchanged (steady time)
        uint64_t checkedIn = 0;  // the count of the program's changes then
        std::unordered_set<std::string> names;
        std::unordered_map<std::string, std::string> byFoldedName;  // the first in byte order
    };

    std::string resolveEachComponent(const std::string& path);
    std::optional<std::string> entryIn(const std::string& folder, const std::string& name);
    // The folder's entries as kept, if checked so recently that they are
    // used without asking the folder again.
    const Folder* trustedEntries(const std::string& folder) const;
    // The folder's entries as kept, if they still hold.
    Folder* keptEntries(const std::string& folder, const platform::FolderStamp& stamp);
    const Folder* readEntries(const std::string& folder, const platform::FolderStamp& stamp);
    void forgetFolderOf(const std::string& path);

    std::unordered_map<std::string, Folder> folders_;
    uint64_t changes_ = 1;  // changes the program made through the runtime
};

// Windows-1252 text of the name (when it is UTF-8 of letters Windows-1252
// has) with every letter in lower case: names that differ only in case, or
// in being UTF-8 instead of Windows-1252, fold to the same text.
std::string foldedName(std::string_view name);

}  // namespace trevok
