/*
 * Holds the process-wide guest region and raises the illegal-address error.
 */
#include "runtime/GuestRange.h"

#include "runtime/Errors.h"

namespace trevok {

constinit GuestRegion guestRegion;

void raiseIllegalAddress() { raise("Illegal memory address"); }

}  // namespace trevok
