/* Opens a simulated JR596 time-to-digital converter through the C interface
 * of the driver library MvDrv4, acquires a full memory of events (a start
 * count of 512), reads the 12 stop times of each event in seconds and
 * prints their statistics (times the converter could not measure are
 * marked 1e10 and counted apart), calibrates the converter and measures
 * again.
 * Plain C99 on the public headers and the shared library only; no hardware
 * is needed. */
#include "MvDrvGeneric.h"
#include "MvDrvT3.h"
#include "MvStatusCodes.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#define RESOURCE "PCI::JR596"
#define SIMULATION_OPTIONS "simulate=1,Cal=0,NoSleep=1"
#define MODE_STANDARD 1
#define START_COUNT_FULL_MEMORY 1
#define EVENTS 512
#define RECORDS_PER_EVENT 13
#define STOPS 12
#define DATA_TYPE_REAL64 3
#define READ_MODE_STANDARD 0
#define WAIT_MS 2000
#define INVALID_TIME 1e10
#define TEXT_LENGTH 256

static int Failed(ViSession handle, ViStatus status, const char* call)
{
    if (status >= VI_SUCCESS) {
        return 0;
    }
    char text[TEXT_LENGTH];
    if (Morvn_errorMessage(handle, status, text, TEXT_LENGTH) < VI_SUCCESS) {
        text[0] = '\0';
    }
    fprintf(stderr, "%s failed: 0x%08X %s\n", call, (unsigned)status, text);
    return 1;
}

/* Without the kernel module the search for physical modules reports that it
 * found no access; the simulated module opens all the same. */
static ViStatus Open(ViSession* handle)
{
    const ViStatus status = Morvn_InitWithOptions(RESOURCE, VI_FALSE, VI_FALSE, SIMULATION_OPTIONS, handle);
    return status == MORVANE_ERROR_NO_ACCESS && *handle != 0 ? VI_SUCCESS : status;
}

/* One acquisition of a full memory, read as times in seconds; the count of
 * values read is returned in *count. The raw ramps take 8 bytes each, which
 * the array of reals (8 bytes a value) holds in place. */
static int Measure(ViSession handle, ViReal64* times, ViInt32* count)
{
    MvT3ReadParameters request = {0};
    MvT3DataDescriptor descriptor = {0};
    request.dataSizeInBytes = (ViUInt32)(EVENTS * RECORDS_PER_EVENT * sizeof(ViReal64));
    request.dataType = DATA_TYPE_REAL64;
    request.readMode = READ_MODE_STANDARD;
    if (Failed(handle, MorvnT3_acquire(handle), "MorvnT3_acquire") ||
        Failed(handle, MorvnT3_waitForEndOfAcquisition(handle, WAIT_MS), "MorvnT3_waitForEndOfAcquisition") ||
        Failed(handle, MorvnT3_readDataReal64(handle, 0, &request, times, &descriptor),
               "MorvnT3_readDataReal64")) {
        return 1;
    }
    *count = descriptor.nbrValues;
    return 0;
}

/* The mean, spread and extremes of the valid times, and how many are
 * invalid. */
static void Report(const char* title, const ViReal64* times, ViInt32 count)
{
    ViInt32 valid = 0;
    double sum = 0.0;
    double squares = 0.0;
    double low = INVALID_TIME;
    double high = -INVALID_TIME;
    for (ViInt32 i = 0; i < count; ++i) {
        if (times[i] == INVALID_TIME) {
            continue;
        }
        ++valid;
        sum += times[i];
        squares += times[i] * times[i];
        low = times[i] < low ? times[i] : low;
        high = times[i] > high ? times[i] : high;
    }
    printf("%s: %d events, %d times, %d invalid\n", title, count / STOPS, count, count - valid);
    if (valid > 0) {
        const double mean = sum / valid;
        const double variance = squares / valid - mean * mean;
        printf("  mean %.3f ns, spread %.3f ns, from %.3f to %.3f ns\n", mean * 1e9,
               sqrt(variance > 0.0 ? variance : 0.0) * 1e9, low * 1e9, high * 1e9);
    }
}

int main(void)
{
    ViSession handle = 0;
    ViInt32 count = 0;
    ViReal64* times = malloc(EVENTS * RECORDS_PER_EVENT * sizeof(ViReal64));
    int failed = times == NULL;
    if (!failed) {
        failed = Failed(0, Open(&handle), "Morvn_InitWithOptions");
    }
    if (!failed) {
        failed = Failed(handle, MorvnT3_configMode(handle, MODE_STANDARD, START_COUNT_FULL_MEMORY, 0),
                        "MorvnT3_configMode") ||
                 Measure(handle, times, &count);
    }
    if (!failed) {
        Report("Before calibration", times, count);
        failed = Failed(handle, Morvn_calibrate(handle), "Morvn_calibrate") || Measure(handle, times, &count);
    }
    if (!failed) {
        Report("After calibration", times, count);
    }
    if (handle != 0) {
        failed = Failed(handle, Morvn_close(handle), "Morvn_close") || failed;
    }
    free(times);
    /* Results that never reached the standard output (a full disk, a
     * closed pipe) fail the example too. */
    if (fflush(stdout) != 0 || ferror(stdout)) {
        perror("standard output");
        failed = 1;
    }
    return failed ? EXIT_FAILURE : EXIT_SUCCESS;
}
