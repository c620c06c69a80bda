#include "net/SetupDialog.h"

namespace trevok {

int32_t runSetupDialog(MultiplayState&) { return 0; }

}  // namespace trevok
