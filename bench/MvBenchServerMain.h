#pragma once

// The main of a benchmark of the server's classes: a home folder of its own
// (where instruments make their data folder and the options their store),
// the Qt application object, then the benchmarks.
int MvBenchServerMain(int argc, char** argv);
