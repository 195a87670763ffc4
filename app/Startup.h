#pragma once

// The program's start: the single running copy, the windows created once,
// the event loop. Returns the process exit code (1 when another copy runs).
int runQuillora(int argc, char **argv);
