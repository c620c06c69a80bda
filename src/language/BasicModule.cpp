#include "language/BasicModule.h"

#include "language/String.h"
#include "language/TrackedBlocks.h"

namespace trevok {

void basic_register(RegisterSymbolFn) {}

bool basic_create() {
    stringsDestroyAll();
    trackedBlocksFreeAll();
    stringsReset();
    return true;
}

bool basic_close() {
    stringsDestroyAll();
    trackedBlocksFreeAll();
    return true;
}

}  // namespace trevok
