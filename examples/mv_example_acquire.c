/* Opens a simulated KX823 digitizer through the C interface of the driver
 * library MvDrv4, configures channel 1 and an edge trigger on it, acquires
 * one waveform, reads it in volts, measures it with the standard
 * measurements of MvMeasStd and writes time and volts to a text file (the
 * first argument, else "mv_example_acquire.txt" in the current folder). A
 * second argument names another simulated module to open, such as
 * "PCI::KX858" or "PCI::FRT3066" (whose FPGA bit files the driver looks for
 * in the folder that "FPGAPATH=" of "MvDrv4.ini" names). An empty file name,
 * a first argument that starts with '-' (an option) or a third argument is
 * refused with a usage line before anything opens.
 * Plain C99 on the public headers and the two shared libraries only; no
 * hardware is needed. */
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Trigger.h"
#include "MvDrvGeneric.h"
#include "MvMeasStd.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"

#include <stdio.h>
#include <stdlib.h>

#define DEFAULT_RESOURCE "PCI::KX823"
#define SIMULATION_OPTIONS "simulate=1,CalSim=1,Cal=0,NoSleep=1"
#define CHANNEL 1
#define EXTERNAL_INPUT -1
#define FULL_SCALE_VOLTS 1.0
#define COUPLING_DC_50_OHM 3
#define SAMPLE_INTERVAL 1e-9
#define SAMPLE_COUNT 2000
#define WAIT_MS 2000
/* The readout may start a few samples into the array. */
#define SPARE_SAMPLES 32
#define MAX_PARAMETERS 4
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

static int MeasFailed(ViStatus status, const char* call)
{
    if (status >= VI_SUCCESS) {
        return 0;
    }
    char text[TEXT_LENGTH];
    MvMeasErrorText(status, text, TEXT_LENGTH);
    fprintf(stderr, "%s failed: 0x%08X %s\n", call, (unsigned)status, text);
    return 1;
}

/* Without the kernel module the search for physical modules reports that it
 * found no access; the simulated module opens all the same. */
static ViStatus Open(const char* resource, ViSession* handle)
{
    const ViStatus status = Morvn_InitWithOptions(resource, VI_FALSE, VI_FALSE, SIMULATION_OPTIONS, handle);
    return status == MORVANE_ERROR_NO_ACCESS && *handle != 0 ? VI_SUCCESS : status;
}

/* Edge trigger (class 0), DC, positive slope at 0 V, on channel 1 (pattern
 * bit 0). A module whose channels cannot trigger, such as the FRT3066,
 * triggers on its external input 1 (pattern bit 31) instead; without a
 * signal there the wait times out and the trigger is forced. */
static int ConfigureTrigger(ViSession handle)
{
    const ViStatus channel = MorvnD1_configTrigSource(handle, CHANNEL, 0, 0, 0.0, 0.0);
    if (channel != VI_ERROR_PARAMETER2) {
        return Failed(handle, MorvnD1_configTrigClass(handle, 0, 1 << (CHANNEL - 1), 0, 0, 0.0, 0.0),
                      "MorvnD1_configTrigClass") ||
               Failed(handle, channel, "MorvnD1_configTrigSource");
    }
    return Failed(handle, MorvnD1_configTrigClass(handle, 0, (ViInt32)0x80000000u, 0, 0, 0.0, 0.0),
                  "MorvnD1_configTrigClass") ||
           Failed(handle, MorvnD1_configTrigSource(handle, EXTERNAL_INPUT, 0, 0, 0.0, 0.0),
                  "MorvnD1_configTrigSource");
}

static int Configure(ViSession handle)
{
    return Failed(handle,
                  MorvnD1_configVertical(handle, CHANNEL, FULL_SCALE_VOLTS, 0.0, COUPLING_DC_50_OHM, 0),
                  "MorvnD1_configVertical") ||
           Failed(handle, MorvnD1_configHorizontal(handle, SAMPLE_INTERVAL, 0.0),
                  "MorvnD1_configHorizontal") ||
           Failed(handle, MorvnD1_configMemory(handle, SAMPLE_COUNT, 1), "MorvnD1_configMemory") ||
           ConfigureTrigger(handle);
}

/* A trigger that does not come in time is forced. A simulated module ends
 * its acquisition with the forced trigger itself, so the wait after it may
 * find the acquisition over and answer that the instrument is already
 * stopped. */
static int Acquire(ViSession handle)
{
    if (Failed(handle, MorvnD1_acquire(handle), "MorvnD1_acquire")) {
        return 1;
    }
    const ViStatus wait = MorvnD1_waitForEndOfAcquisition(handle, WAIT_MS);
    if (wait != MORVANE_ERROR_ACQ_TIMEOUT) {
        return Failed(handle, wait, "MorvnD1_waitForEndOfAcquisition");
    }
    if (Failed(handle, MorvnD1_forceTrig(handle), "MorvnD1_forceTrig")) {
        return 1;
    }
    const ViStatus forced = MorvnD1_waitForEndOfAcquisition(handle, WAIT_MS);
    return forced != MORVANE_ERROR_INSTRUMENT_STOPPED &&
           Failed(handle, forced, "MorvnD1_waitForEndOfAcquisition");
}

static int ReadVolts(ViSession handle, ViReal64* volts, MvDataDescriptor* descriptor,
                     MvSegmentDescriptor* segment)
{
    MvReadParameters request = {0};
    request.dataType = ReadReal64;
    request.readMode = ReadModeStdW;
    request.nbrSegments = 1;
    request.nbrSamplesPerSeg = SAMPLE_COUNT;
    request.dataArraySize = (ViInt32)((SAMPLE_COUNT + SPARE_SAMPLES) * sizeof(ViReal64));
    request.segDescArraySize = (ViInt32)sizeof(MvSegmentDescriptor);
    return Failed(handle, MorvnD1_readData(handle, CHANNEL, &request, volts, descriptor, segment),
                  "MorvnD1_readData");
}

/* The function's default parameters; 0 when one is not a number (a level of
 * the waveform that the caller must give). */
static int DefaultParameters(ViInt32 function, ViInt32 count, ViReal64* parameters)
{
    for (ViInt32 param = 0; param < count; ++param) {
        char text[TEXT_LENGTH];
        char* end = NULL;
        if (MeasFailed(MvMeasParamDefaultValue(function, param, text, TEXT_LENGTH),
                       "MvMeasParamDefaultValue")) {
            return 0;
        }
        parameters[param] = strtod(text, &end);
        if (end == text || *end != '\0') {
            return 0;
        }
    }
    return 1;
}

/* The table writes the sample's unit as '*' and the time unit as '#'. */
static void NameUnits(char* unit)
{
    for (char* c = unit; *c != '\0'; ++c) {
        *c = *c == '*' ? 'V' : *c == '#' ? 's' : *c;
    }
}

/* Every one-waveform measurement whose parameters have numeric defaults. */
static int Measure(const ViReal64* samples, ViInt32 count, ViReal64 interval, ViReal64 firstTime)
{
    ViInt32 functionCount = 0;
    if (MeasFailed(MvMeasInit(), "MvMeasInit") ||
        MeasFailed(MvMeasNumFunctions(&functionCount), "MvMeasNumFunctions")) {
        return 1;
    }
    for (ViInt32 function = 0; function < functionCount; ++function) {
        ViInt32 parameterCount = 0;
        ViInt32 extraWaveforms = 0;
        ViReal64 parameters[MAX_PARAMETERS];
        if (MeasFailed(MvMeasNumParam(function, &parameterCount), "MvMeasNumParam") ||
            MeasFailed(MvMeasNumWf(function, &extraWaveforms), "MvMeasNumWf")) {
            return 1;
        }
        if (extraWaveforms != 0 || parameterCount > MAX_PARAMETERS ||
            !DefaultParameters(function, parameterCount, parameters)) {
            continue;
        }
        ViInt32 status = 0;
        ViReal64 result = 0.0;
        char name[TEXT_LENGTH];
        char unit[TEXT_LENGTH];
        if (MeasFailed(MvMeasFuncName(function, name, TEXT_LENGTH), "MvMeasFuncName") ||
            MeasFailed(MvMeasUnit(function, unit, TEXT_LENGTH), "MvMeasUnit") ||
            MeasFailed(MvMeasCallFunc(&function, 1, samples, count, parameters, parameterCount, interval,
                                      firstTime, &status, 1, &result, 1),
                       "MvMeasCallFunc")) {
            return 1;
        }
        NameUnits(unit);
        if (status != 0) {
            printf("  %-20s no value\n", name);
        } else {
            printf("  %-20s %12.6g  %s\n", name, result, unit);
        }
    }
    return MeasFailed(MvMeasDone(), "MvMeasDone");
}

static int WriteTrace(const char* path, const ViReal64* volts, ViInt32 count, ViReal64 interval,
                      ViReal64 firstTime)
{
    FILE* file = fopen(path, "w");
    if (file == NULL) {
        perror(path);
        return 1;
    }
    fprintf(file, "# time from the trigger (s)\tvolts\n");
    for (ViInt32 i = 0; i < count; ++i) {
        fprintf(file, "%.6e\t%.6f\n", firstTime + i * interval, volts[i]);
    }
    if (fclose(file) != 0) {
        perror(path);
        return 1;
    }
    return 0;
}

static void PrintSummary(ViSession handle, const MvDataDescriptor* descriptor, ViReal64 firstTime,
                         const ViReal64* volts)
{
    char model[TEXT_LENGTH] = "";
    ViInt32 serial = 0;
    ViInt32 bus = 0;
    ViInt32 slot = 0;
    if (Morvn_getInstrumentData(handle, model, &serial, &bus, &slot) >= VI_SUCCESS) {
        printf("Instrument %s, serial number %d (simulated)\n", model, serial);
    }
    ViReal64 low = volts[0];
    ViReal64 high = volts[0];
    for (ViInt32 i = 1; i < descriptor->nbrReturnedSamples; ++i) {
        low = volts[i] < low ? volts[i] : low;
        high = volts[i] > high ? volts[i] : high;
    }
    printf("Channel %d: %d samples, %g s apart, the first %g s from the trigger, %g V to %g V\n", CHANNEL,
           descriptor->nbrReturnedSamples, descriptor->sampInterval, firstTime, low, high);
}

int main(int argc, char** argv)
{
    /* Checked before the acquisition, which a wrong command line would
     * otherwise run to its end before failing, or run while ignoring part
     * of what the user asked for. The example takes no options: "-h" or
     * "--help" would otherwise name the output file, written after a whole
     * acquisition (a file whose name starts with '-' is given as "./-..."). */
    const int option = argc > 1 && argv[1][0] == '-';
    if (argc > 3 || (argc > 1 && argv[1][0] == '\0') || option) {
        fprintf(stderr, "usage: %s [<output file> [<resource>]]\n",
                argc > 0 && argv[0][0] != '\0' ? argv[0] : "mv_example_acquire");
        if (argc > 3) {
            fprintf(stderr, "more than two arguments\n");
        } else if (option) {
            fprintf(stderr, "the example takes no options: %s\n", argv[1]);
        } else {
            fprintf(stderr, "the output file's name is empty\n");
        }
        return 1;
    }
    const char* path = argc > 1 ? argv[1] : "mv_example_acquire.txt";
    const char* resource = argc > 2 ? argv[2] : DEFAULT_RESOURCE;
    static ViReal64 data[SAMPLE_COUNT + SPARE_SAMPLES];
    MvDataDescriptor descriptor = {0};
    MvSegmentDescriptor segment = {0};
    ViSession handle = 0;
    if (Failed(0, Open(resource, &handle), "Morvn_InitWithOptions")) {
        return 1;
    }
    int failed = Configure(handle) || Acquire(handle) || ReadVolts(handle, data, &descriptor, &segment);
    if (!failed && descriptor.nbrReturnedSamples <= 0) {
        fprintf(stderr, "MorvnD1_readData returned no samples\n");
        failed = 1;
    }
    if (!failed) {
        const ViReal64* volts = data + descriptor.indexFirstPoint;
        const ViInt32 count = descriptor.nbrReturnedSamples;
        PrintSummary(handle, &descriptor, segment.horPos, volts);
        failed = Measure(volts, count, descriptor.sampInterval, segment.horPos) ||
                 WriteTrace(path, volts, count, descriptor.sampInterval, segment.horPos);
        if (!failed) {
            printf("Time and volts written to %s\n", path);
        }
    }
    failed = Failed(handle, Morvn_close(handle), "Morvn_close") || failed;
    /* Results that never reached the standard output (a full disk, a
     * closed pipe) fail the example too. */
    if (fflush(stdout) != 0 || ferror(stdout)) {
        perror("standard output");
        failed = 1;
    }
    return failed;
}
