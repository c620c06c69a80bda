// The one thrown type and the single raise path of every runtime error.
#pragma once

namespace trevok {

// Unwinds a program to where it was launched. A null text is a silent end (End, or
// an end noticed in the host's idle); otherwise the text has already been
// reported. The text is never owned: it is a constant of the runtime or the
// RuntimeError buffer.
struct trEx {
    const char* text;
};

// Reports the text as the run's final error (when not null) and throws.
[[noreturn]] void raise(const char* text);

// Ends the run without a report.
[[noreturn]] inline void raiseSilent() { raise(nullptr); }

// Pumps the host's messages; ends the run silently when the program must end.
void idleOrEnd();

// Ends the program (a silent runtime error) when the host has been asked to
// end it; a pending window close goes through the host's pump first, which
// asks the player when a close prompt is set. Other messages stay queued.
void endIfRequested();

// Handle and index validation runs only while the run asks for it.
bool debugChecksEnabled();

}  // namespace trevok
