/* The GUI client library from plain C99, as the viewer starts it: the
 * application's name, the library, automatic selection of new instruments
 * and the in-process server with a simulated KX823 and JR596; then every
 * instrument's identity, and the configuration saved to
 * "mv_example_gui_client.MvConfig" in the working folder and loaded back.
 * The home folder and the settings are temporary; no window is shown. */
#define _XOPEN_SOURCE 700

#include "MvSCl4.h"

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int WriteText(const char* path, const char* text)
{
    FILE* file = fopen(path, "w");
    if (file == NULL) {
        return 0;
    }
    fputs(text, file);
    return fclose(file) == 0;
}

/* A home with the simulation file of the server and its network settings
 * on loopback at ports the system picks. */
static int PrepareHome(char* home)
{
    char path[512];
    if (mkdtemp(home) == NULL || setenv("HOME", home, 1) != 0) {
        return 0;
    }
    snprintf(path, sizeof path, "%s/config", home);
    if (setenv("XDG_CONFIG_HOME", path, 1) != 0 || mkdir(path, 0700) != 0) {
        return 0;
    }
    snprintf(path, sizeof path, "%s/config/Vornell", home);
    mkdir(path, 0700);
    snprintf(path, sizeof path, "%s/config/Vornell/Morvane.conf", home);
    if (!WriteText(path, "[MvExample]\nMvISl/Network/BindAddress=127.0.0.1\nMvISl/Network/Ports/TCP=0\n"
                         "MvISl/Network/Ports/UDPBroadcast=0\n")) {
        return 0;
    }
    snprintf(path, sizeof path, "%s/MvExample", home);
    mkdir(path, 0700);
    snprintf(path, sizeof path, "%s/MvExample/IS_simulation.MvConfig", home);
    return WriteText(path, "[IS_Simulation=[n=2][instr1=\"KX823\"][instr2=\"JR596\"]]");
}

static int RemoveEntry(const char* path, const struct stat* info, int type, struct FTW* walk)
{
    (void)info;
    (void)type;
    (void)walk;
    return remove(path);
}

/* The temporary home goes when the example ends, the files the libraries
 * wrote into it with it. */
static void RemoveHome(const char* home)
{
    nftw(home, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

int main(void)
{
    char home[] = "/tmp/mv_example_gui_client.XXXXXX";
    char configuration[1024];
    char names[256];
    ViInt32 count = 0;
    ViInt32 index = 0;
    ViStatus status = 0;
    const char* platform = NULL;
    int failed = 0;

    /* Set but empty, the variable picks Qt's default platform, as unset
     * does: without a display that platform aborts the program. */
    platform = getenv("QT_QPA_PLATFORM");
    if (platform == NULL || *platform == '\0') {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    if (!PrepareHome(home)) {
        fprintf(stderr, "Cannot prepare the home folder\n");
        RemoveHome(home);
        return 1;
    }
    if (MvSC_SetStringOptions(6, "MvExample") != MVSC_SUCCESS || MvSC_Initialize(home) != MVSC_SUCCESS ||
        MvSC_SetOptions(3, 1) != MVSC_SUCCESS ||
        MvSC_StartLocalServer("[o=[simulation=1]]") != MVSC_SUCCESS) {
        fprintf(stderr, "Cannot start the GUI client library\n");
        MvSC_Exit();
        RemoveHome(home);
        return 1;
    }
    count = MvSC_NumberOfInstruments();
    printf("Instruments: %d\n", (int)count);
    for (index = 0; index < count; ++index) {
        MvSC_Identity identity;
        if (MvSC_InstrumentIdentity(index, &identity) != MVSC_SUCCESS) {
            continue;
        }
        printf("  %d: %s serial %d, class %d, %d channels, handle %d\n", (int)identity.index, identity.model,
               (int)identity.serialNumber, (int)identity.instrumentClass, (int)identity.channels,
               (int)identity.id);
    }

    if (getcwd(configuration, sizeof configuration - 32) == NULL) {
        /* A working folder that was removed, or one whose path is too long
         * for the buffer. */
        perror("Cannot name the working folder");
        MvSC_Exit();
        RemoveHome(home);
        return 1;
    }
    strcat(configuration, "/mv_example_gui_client.MvConfig");
    status = MvSC_SaveConfigurationToFile(configuration);
    printf("Saved %s: 0x%08X\n", configuration, (unsigned)status);
    if (status != MVSC_SUCCESS) {
        /* Loading a file that is not there opens the file dialog, which
         * nobody answers here: a working folder the user may not write
         * in would keep the example waiting for ever. */
        fprintf(stderr, "Cannot save the configuration to %s\n", configuration);
        MvSC_Exit();
        RemoveHome(home);
        return 1;
    }
    /* No dialog: the file matches the instruments it was saved from. */
    MvSC_SetOptions(5, 0);
    names[0] = '\0';
    status = MvSC_LoadAndSetConfigurationFromFile(configuration, names, (ViInt32)sizeof names);
    printf("Loaded: 0x%08X, configured instruments: %s\n", (unsigned)status, names);

    MvSC_Exit();
    RemoveHome(home);
    failed = status != MVSC_SUCCESS;
    /* Results that never reached the standard output (a full disk, a
     * closed pipe) fail the example too. */
    if (fflush(stdout) != 0 || ferror(stdout)) {
        perror("standard output");
        failed = 1;
    }
    return failed;
}
