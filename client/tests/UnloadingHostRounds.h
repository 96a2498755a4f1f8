#pragma once

/* What the C99 hosts that load and unload a client library at run time
 * share: the rounds of a run, each given the library's path and a folder,
 * and the host's exit status (0 when every round went through). */
#include <stdio.h>

/* One load, use, end and unload: 0, or what failed. */
typedef int (*UnloadingHostRound)(const char* path, const char* folder, int round);

static int RunUnloadingHostRounds(int argc, char** argv, const char* folderName, int rounds,
                                  UnloadingHostRound round)
{
    int failures = 0;
    int number;
    if (argc < 3) {
        printf("usage: %s <library> <%s>\n", argv[0], folderName);
        return 2;
    }
    for (number = 1; number <= rounds; ++number) {
        failures += round(argv[1], argv[2], number);
    }
    fflush(stdout);
    return failures == 0 ? 0 : 1;
}
