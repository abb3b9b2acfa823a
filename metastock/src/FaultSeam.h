#pragma once
// A test hook in the file layer: makes the Nth mutating file call from now
// (creating or opening a file for writing, write, pwrite, ftruncate, fchmod,
// close of a written file, rename) fail with a chosen errno, so that tests
// can run an operation with a failure at every point in turn. Internal to
// metastock_core and its tests; nothing else includes it. Unarmed, each
// call costs one load and compare of a global.
namespace metastock::detail::faults {

// From now on, the nth mutating call (1 = the next) fails with err; the
// calls before and after it run normally. nth = 0 fails none and only
// counts (see calls()).
void arm(int nth, int err);
void disarm();
// Mutating calls seen since the last arm().
int calls();

extern int gActive;   // nonzero while armed
bool failSlow();      // counts the call; true (errno set) when this one fails
inline bool failHere() { return gActive != 0 && failSlow(); }

} // namespace metastock::detail::faults
