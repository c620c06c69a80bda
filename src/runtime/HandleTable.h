// Device objects reach programs as handles: non-zero 32-bit values, unique
// within the process, looked up in O(1). A lookup always validates, so a
// dead or foreign handle never touches freed memory. A table belongs to the
// run's own thread: lookups remember recent answers (a frame draws the same
// few images over and over), which is why they are not safe to share.
//
// Every kind of handle a run hands out lives in one of these tables, and
// every table frees what it still holds the same way: newest first, the
// reverse of creation, both in clear() and when the table itself goes. An
// object made after another may depend on it (a channel plays a sound), never
// the other way round.
#pragma once

#include "runtime/Errors.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace trevok {

namespace detail {
inline uint32_t nextHandleValue() {
    static std::atomic<uint32_t> counter{0};
    uint32_t value = ++counter;
    if (value == 0) value = ++counter;
    return value;
}
}  // namespace detail

template <typename T>
class HandleTable {
public:
    HandleTable() = default;
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;
    ~HandleTable() { clear(); }

    // Takes the object under a new handle.
    uint32_t add(std::unique_ptr<T> object) {
        uint32_t handle = detail::nextHandleValue();
        objects_.emplace(handle, std::move(object));
        return handle;
    }

    // Takes an object that was given its handle when it was made (streams,
    // canvases draw theirs from the same sequence as add).
    uint32_t addWithOwnHandle(std::unique_ptr<T> object) {
        uint32_t handle = object->handle();
        objects_.emplace(handle, std::move(object));
        return handle;
    }

    T* find(uint32_t handle) const {
        Recent& recent = recent_[handle % kRecent];
        if (recent.handle == handle && handle != 0) return recent.object;
        auto it = objects_.find(handle);
        if (it == objects_.end()) return nullptr;
        recent = {handle, it->second.get()};
        return recent.object;
    }

    // The live object, or a runtime error with the kind's own text
    // ("Image does not exist").
    T& get(uint32_t handle, const char* missingText) const {
        T* object = find(handle);
        if (!object) raise(missingText);
        return *object;
    }

    bool contains(uint32_t handle) const { return find(handle) != nullptr; }

    // Hands the object back to the caller, out of the table; null if the
    // handle is not in it.
    std::unique_ptr<T> remove(uint32_t handle) {
        auto it = objects_.find(handle);
        if (it == objects_.end()) return nullptr;
        std::unique_ptr<T> object = std::move(it->second);
        objects_.erase(it);
        forgetRecent(handle);
        return object;
    }

    // Destroys the object; false if the handle is not in the table.
    bool destroy(uint32_t handle) { return remove(handle) != nullptr; }

    // Destroys every object, newest first.
    void clear() {
        std::vector<uint32_t> handles;
        handles.reserve(objects_.size());
        for (const auto& entry : objects_) handles.push_back(entry.first);
        std::sort(handles.begin(), handles.end());
        for (auto it = handles.rbegin(); it != handles.rend(); ++it) destroy(*it);
    }

    size_t size() const { return objects_.size(); }

    template <typename F>
    void forEach(F&& visit) const {
        for (const auto& [handle, object] : objects_) visit(handle, *object);
    }

private:
    // Handles are handed out in sequence, so the few objects a loop uses
    // usually land in different slots. Handle 0 is never live.
    static constexpr uint32_t kRecent = 8;
    struct Recent {
        uint32_t handle = 0;
        T* object = nullptr;
    };

    void forgetRecent(uint32_t handle) {
        if (recent_[handle % kRecent].handle == handle) recent_[handle % kRecent] = {};
    }

    std::unordered_map<uint32_t, std::unique_ptr<T>> objects_;
    mutable std::array<Recent, kRecent> recent_{};
};

}  // namespace trevok
