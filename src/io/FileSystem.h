// Files and directories as programs see them.
#pragma once

namespace trevok {

class FileSystem {
public:
    virtual ~FileSystem() = default;
};

}  // namespace trevok
