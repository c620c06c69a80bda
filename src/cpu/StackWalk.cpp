/*
 * Follows saved frame pointers up the guest stack, checking each address before it is read.
 */
#include "cpu/StackWalk.h"

#include "cpu/GuestArena.h"

namespace trevok {

std::optional<uint32_t> stackWord(const GuestStack& stack, uint32_t address) {
    // top() - 4 is the last place where a whole word still fits.
    if (address < stack.guardEnd() || address > stack.top() - 4 || address % 4 != 0)
        return std::nullopt;
    return *guestPointer<const uint32_t>(address);
}

void walkFrames(const GuestStack& stack, uint32_t ebp, std::vector<uint32_t>& callers) {
    constexpr size_t kMostFrames = 16;
    // Entries already in the vector count towards the limit.
    while (callers.size() < kMostFrames) {
        auto next = stackWord(stack, ebp);
        auto returnAddress = stackWord(stack, ebp + 4);
        if (!next || !returnAddress || *returnAddress == exitAddress()) return;
        callers.push_back(*returnAddress);
        // Callers' frames lie higher, so a chain that stays level or descends ends the walk
        // instead of looping.
        if (*next <= ebp) return;
        ebp = *next;
    }
}

}  // namespace trevok
