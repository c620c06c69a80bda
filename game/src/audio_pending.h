/* TEMPORARY (never lands): stand-ins until the audio commands are registered. */
static inline int LoadSound(trString* f) { _trStrRelease(f); return 0; }
static inline int PlaySound(int s) { return 0; }
static inline int PlayMusic(trString* f) { _trStrRelease(f); return 0; }
static inline void StopChannel(int c) {}
