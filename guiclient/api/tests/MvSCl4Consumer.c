/* A C99 host of the GUI client library without an application object of
 * its own: start, a refused second start, end, and a second cycle; the
 * windows are refused while the library has no application object. Its
 * environment names a locale, which the host never sets: the application
 * object the library makes must leave the host in the "C" locale. */
#include "MvSCl4.h"

#include <locale.h>
#include <stdio.h>
#include <string.h>

static int Check(const char* what, ViStatus status, ViStatus expected)
{
    if (status != expected) {
        printf("%s: %ld, expected %ld\n", what, (long)status, (long)expected);
        return 1;
    }
    return 0;
}

/* Before the start and after the end no application object exists: the
 * window functions give their failure values. */
static int CheckNoWindows(const char* when)
{
    int failures = 0;
    if (MvSC_InstantiateModulesVersionsWidget(NULL, "Host", "1.0", "") != NULL) {
        printf("MvSC_InstantiateModulesVersionsWidget %s: a widget\n", when);
        failures = 1;
    }
    failures += Check(when, MvSC_ShowModulesVersions("Host", "1.0", ""), MVSC_ERR_EXCEPTION);
    return failures;
}

static int CheckHostLocale(const char* when)
{
    const char* const locale = setlocale(LC_ALL, NULL);
    if (locale == NULL || strcmp(locale, "C") != 0) {
        printf("locale %s: %s, expected C\n", when, locale != NULL ? locale : "none");
        return 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    const ViChar* base = argc > 1 ? argv[1] : NULL;
    int failures = 0;
    int cycle;
    failures += CheckNoWindows("before the start");
    for (cycle = 0; cycle < 2; ++cycle) {
        failures += Check("MvSC_Initialize", MvSC_Initialize(base), MVSC_SUCCESS);
        failures += Check("MvSC_Initialize again", MvSC_Initialize(base), MVSC_ERR_ALREADY_INITIALISED);
        failures += CheckHostLocale("after the start");
        if (MvSC_InstantiateModulesVersionsWidget(NULL, "Host", "1.0", "") == NULL) {
            printf("MvSC_InstantiateModulesVersionsWidget started: no widget\n");
            ++failures;
        }
        failures += Check("MvSC_Exit", MvSC_Exit(), MVSC_SUCCESS);
    }
    failures += Check("MvSC_Exit not started", MvSC_Exit(), MVSC_SUCCESS);
    failures += CheckNoWindows("after the end");
    failures += CheckHostLocale("after the end");
    return failures == 0 ? 0 : 1;
}
