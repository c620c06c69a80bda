// The run in progress. Launching a program (launchProgram) makes one Run per
// program: it owns the host and every per-run subsystem (the file system, the
// display, input, timers, ...), closes them last-opened first when the
// program ends, and is the one place other threads reach the program through.
#pragma once

#include "platform/os/PeriodicThread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace trevok {

namespace platform {
class AppWindow;
}

struct PictureSize {
    int32_t width = 0;
    int32_t height = 0;
};

// What the layers under the host need of it; the host implements it.
class RunHost {
public:
    virtual ~RunHost() = default;

    // Drains the window's messages and holds a suspended program; answers
    // whether the program may go on.
    virtual bool idle() = 0;
    // The same answer, but the messages are drained at most once a
    // millisecond: statement hooks run between every two statements, and a
    // pump each time would cost more than the statements themselves.
    virtual bool idleEveryMillisecond() = 0;
    // Waits while pumping messages; false when the program must end.
    virtual bool delay(int32_t milliseconds) = 0;
    virtual platform::AppWindow& window() = 0;
    // Puts the system pointer at a position in graphics coordinates.
    virtual void moveMouse(int32_t x, int32_t y) = 0;
    // Shows or hides the system pointer over a window.
    virtual void setPointerVisible(bool visible) = 0;
    // The graphics the program draws on, in pixels; nothing while no display
    // is open. Input keeps the mouse inside it.
    virtual std::optional<PictureSize> graphicsSize() = 0;

    // The program's final report: ends the run for the debugger.
    virtual void reportError(const char* text) = 0;
    virtual void reportEnd(const char* text) = 0;

    // Debugger hooks of compiled code.
    virtual void stopProgram() = 0;
    virtual void onStatement(int32_t a, int32_t b) = 0;
    virtual void onEnterFunction(int32_t a, int32_t b, int32_t c) = 0;
    virtual void onLeaveFunction() = 0;
    virtual void onLog(const char* text) = 0;

    // A subsystem the host serves (display, input) has just opened, or is
    // about to close: the host takes or gives back the devices it needs.
    virtual void subsystemOpened() = 0;
    virtual void subsystemClosing() = 0;

    // Any thread (only under the run's lock, see Run::requestStop).
    virtual void requestStop() = 0;
    virtual void requestResume() = 0;
    virtual void requestEnd() = 0;
};

class Run {
public:
    struct Settings {
        bool debugChecks = false;
    };

    // Null while another run exists. The new run is current from here on.
    static std::unique_ptr<Run> begin(const Settings& settings);
    // Withdraws the run, then closes the parts (last opened first), then the host.
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // The run in progress, or null. Meant for the run's own thread (commands);
    // other threads go through the request functions below. Inline: every
    // command call starts here.
    static Run* current() { return current_.load(std::memory_order_acquire); }

    // Any thread: act on the run in progress, if there is one.
    static void requestStop();
    static void requestResume();
    static void requestEnd();

    bool debugChecks() const { return settings_.debugChecks; }

    void attachHost(std::unique_ptr<RunHost> host);
    // Null only while the program's launch is still making it.
    RunHost* host() const { return host_.get(); }

    // The run's one periodic thread (timers, window refresh).
    platform::PeriodicThread& periodic() { return periodic_; }

    // Parts: the run's subsystems, one object per type. Commands look their
    // part up on every call, so a lookup is one index into a table.
    template <typename T>
    T* find() const {
        const size_t slot = slotOf<T>();
        return slot < objects_.size() ? static_cast<T*>(objects_[slot]) : nullptr;
    }
    // Takes ownership and answers the object; null stays null. Opening a type
    // the run has already replaces nothing: it answers null and drops `object`.
    template <typename T>
    T* open(std::unique_ptr<T> object) {
        if (!object || find<T>()) return nullptr;
        T* raw = object.get();
        parts_.push_back(std::make_unique<Holder<T>>(std::move(object)));
        remember(slotOf<T>(), raw);
        return raw;
    }
    template <typename T, typename... Args>
    T* emplace(Args&&... args) {
        return open(std::make_unique<T>(std::forward<Args>(args)...));
    }
    // Destroys the part of type T if there is one.
    template <typename T>
    void close() {
        closeSlot(slotOf<T>());
    }

private:
    // Owns one part; the table of objects_ is what lookups read.
    struct Part {
        explicit Part(size_t partSlot) : slot(partSlot) {}
        virtual ~Part() = default;
        const size_t slot;
    };
    template <typename T>
    struct Holder final : Part {
        explicit Holder(std::unique_ptr<T> owned) : Part(slotOf<T>()), value(std::move(owned)) {}
        std::unique_ptr<T> value;
    };
    // Each part type's place in objects_, numbered the first time any run
    // asks for the type.
    template <typename T>
    static size_t slotOf() {
        static const size_t slot = newSlot();
        return slot;
    }
    static size_t newSlot();

    explicit Run(const Settings& settings);
    void remember(size_t slot, void* object);
    void closeSlot(size_t slot);
    void destroy(std::unique_ptr<Part> part);
    template <typename Action>
    static void withCurrentHost(Action&& action);

    // Set and cleared under a lock that other threads' requests also hold
    // while they act on the run, so a request never reaches a run being
    // closed or the run of a later program. The run's own thread reads it
    // without the lock: only that thread ever changes it.
    static std::atomic<Run*> current_;

    Settings settings_;
    std::unique_ptr<RunHost> host_;
    platform::PeriodicThread periodic_;
    std::vector<std::unique_ptr<Part>> parts_;  // in the order they opened
    std::vector<void*> objects_;                // by slot; null where the run has no such part
};

// The part of type T of the run in progress, or null: how a command reaches
// its subsystem.
template <typename T>
T* runPart() {
    Run* run = Run::current();
    return run ? run->find<T>() : nullptr;
}

// The host of the run in progress, or null.
inline RunHost* runHost() {
    Run* run = Run::current();
    return run ? run->host() : nullptr;
}

}  // namespace trevok
