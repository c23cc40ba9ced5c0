#pragma once

#include <chrono>

// The end of the program within a bound. Once the close of the program has
// written what it keeps, what remains (letting go of the desktop's services,
// the media engine's teardown, the libraries' own ends) may hang: a media
// engine stuck in a subtitle renderer never finishes its teardown. From the
// first call on, a thread of its own waits until `deadline`; if the process
// is still there then, it flushes the standard streams it can (a stream
// another thread holds is passed over) and ends with exit code 0, whatever
// the other threads are doing. Later calls change nothing.
void EndProcessBy(std::chrono::steady_clock::time_point deadline);
