// A run director steers a run from outside the program: it owns the clock
// the program sees, decides where input comes from and when it arrives, and
// hears of every presented frame. Recording and replaying runs install one
// (src/replay/); ordinary runs have none, and every hook is then skipped.
#pragma once

#include <cstdint>
#include <vector>

namespace trevok {

// From the layers above, which hand them in (src/input/InputChange.h).
enum class InputFeed;
struct InputChange;
class RuntimeHost;
class InputSystem;
class GraphicsDevice;

class RunDirector {
public:
    virtual ~RunDirector() = default;

    // The director of the run in progress (or of the next run), or null.
    static RunDirector* current();

    virtual InputFeed inputFeed() const = 0;
    // False when nobody watches (a headless replay): the display's pixels are
    // kept as ever, but nothing is shown, which saves most of a frame's time.
    virtual bool showsFrames() const = 0;
    // Scripted feed: the joystick types the run has, one per port.
    virtual std::vector<int32_t> scriptedJoysticks() const = 0;
    // Captured feed: the joysticks the machine has, for the record.
    virtual void joysticksFound(const std::vector<int32_t>& types) = 0;
    // Captured feed: input the devices read, held until the next input point.
    virtual void capture(const InputChange& change) = 0;
    // The host's message pump ran: input may arrive here. The director may
    // end the program (through the host) at such a point.
    virtual void inputPoint(RuntimeHost& host) = 0;
    // A frame was presented (Flip); the device shows it in its front buffer.
    virtual void framePresented(GraphicsDevice& device) = 0;
    // The program has returned or ended; its modules are still open.
    virtual void programEnded() = 0;

protected:
    RunDirector() = default;
    // Directors install themselves for their lifetime; one at a time.
    static bool install(RunDirector* director);
    static void uninstall(RunDirector* director);
};

}  // namespace trevok
