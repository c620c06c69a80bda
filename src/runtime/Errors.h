// The one thrown type and the single raise path of every runtime error.
#pragma once

namespace trevok {

// Unwinds a program to its run frame. A null text is a silent end (End, or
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

// Handle and index validation runs only while the run asks for it.
bool debugChecksEnabled();

}  // namespace trevok
