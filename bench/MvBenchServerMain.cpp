#include "MvBenchServerMain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

int MvBenchServerMain(int argc, char** argv)
{
    // The command line is taken first, as BENCHMARK_MAIN takes it: an
    // option the program does not know was passed over, and every
    // benchmark ran; --help ends the program in Initialize, which left the
    // temporary home behind.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Without it the home would be empty, which Qt takes for the root
    // folder: the server's files and settings went there.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "%s: cannot make a temporary home folder: %s\n", argv[0],
                     qPrintable(home.errorString()));
        return 1;
    }
    qputenv("HOME", home.path().toLocal8Bit());
    // The settings the server reads and the benchmarks write go to the
    // temporary home too, not to a configuration folder the user named.
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    QCoreApplication application(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
