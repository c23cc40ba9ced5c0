#pragma once

// With VELPA_TRACE_START=1 in the environment, each step of the start-up
// writes one line to standard error:
//
//   velpa-start: <monotonic ms> <ms since the process began> <step>
//
// The first figure is CLOCK_MONOTONIC (as Python's time.monotonic() and the
// benchmark's X probe read it); the second counts from the process's start
// as the kernel recorded it, to 10 ms. Steps may come from any thread. Each
// step is written at most once a run; without the variable nothing is
// written and a step costs one load of a flag.
void TraceStart(const char *step);

// Whether the trace is on (read once).
bool StartTraceOn();
