// Sounds, channels and music over the mixer.
#pragma once

namespace trevok {

class AudioSystem {
public:
    virtual ~AudioSystem() = default;
};

}  // namespace trevok
