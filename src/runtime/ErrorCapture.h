// Where in the program an error happened is known above this layer: the
// executor knows the guest's stack. It installs the function that records
// the place, and raise calls it before the error is reported.
#pragma once

namespace trevok {

using ErrorCapture = void (*)();
void setErrorCapture(ErrorCapture capture);

}  // namespace trevok
