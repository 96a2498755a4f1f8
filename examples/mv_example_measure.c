/* Measures a generated pulse train through the C interface of the measurement
 * library MvMeasStd: every one-waveform measurement whose parameters have
 * numeric defaults, printed with its name and unit. Plain C99 against the
 * public headers only, so the install tests also build it against an
 * installed package. */
#include "MvMeasStd.h"
#include "MvStatusCodes.h"

#include <stdio.h>
#include <stdlib.h>

#define SAMPLE_COUNT 1000
#define SAMPLES_PER_PERIOD 100
#define EDGE_SAMPLES 10
#define LEVEL_SAMPLES 40
#define MAX_PARAMETERS 4
#define TEXT_LENGTH 64

static int Failed(ViStatus status, const char* call)
{
    if (status >= VI_SUCCESS) {
        return 0;
    }
    char text[TEXT_LENGTH];
    MvMeasErrorText(status, text, TEXT_LENGTH);
    fprintf(stderr, "%s failed: 0x%08X %s\n", call, (unsigned)status, text);
    return 1;
}

/* The function's default parameters; 0 when one is not a number (a level of
 * the waveform that the caller must give). */
static int DefaultParameters(ViInt32 function, ViInt32 count, ViReal64* parameters)
{
    for (ViInt32 param = 0; param < count; ++param) {
        char text[TEXT_LENGTH];
        char* end = NULL;
        if (Failed(MvMeasParamDefaultValue(function, param, text, TEXT_LENGTH), "MvMeasParamDefaultValue")) {
            return 0;
        }
        parameters[param] = strtod(text, &end);
        if (end == text || *end != '\0') {
            return 0;
        }
    }
    return 1;
}

static int PrintMeasurement(ViInt32 function, const ViReal64* samples)
{
    const ViReal64 sampleInterval = 1e-9;
    ViInt32 parameterCount = 0;
    ViInt32 extraWaveforms = 0;
    ViReal64 parameters[MAX_PARAMETERS];
    if (Failed(MvMeasNumParam(function, &parameterCount), "MvMeasNumParam") ||
        Failed(MvMeasNumWf(function, &extraWaveforms), "MvMeasNumWf")) {
        return 1;
    }
    if (extraWaveforms != 0 || parameterCount > MAX_PARAMETERS ||
        !DefaultParameters(function, parameterCount, parameters)) {
        return 0;
    }
    ViInt32 status = 0;
    ViReal64 result = 0.0;
    char name[TEXT_LENGTH];
    char unit[TEXT_LENGTH];
    if (Failed(MvMeasFuncName(function, name, TEXT_LENGTH), "MvMeasFuncName") ||
        Failed(MvMeasUnit(function, unit, TEXT_LENGTH), "MvMeasUnit") ||
        Failed(MvMeasCallFunc(&function, 1, samples, SAMPLE_COUNT, parameters, parameterCount, sampleInterval,
                              0.0, &status, 1, &result, 1),
               "MvMeasCallFunc")) {
        return 1;
    }
    if (status != 0) {
        printf("  %-20s no value\n", name);
    } else {
        printf("  %-20s %12.6g  %s\n", name, result, unit);
    }
    return 0;
}

int main(void)
{
    /* Each period: the low level 0, a rising edge, the high level 1, a
     * falling edge. */
    static ViReal64 samples[SAMPLE_COUNT];
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        const int phase = i % SAMPLES_PER_PERIOD;
        if (phase < LEVEL_SAMPLES) {
            samples[i] = 0.0;
        } else if (phase < LEVEL_SAMPLES + EDGE_SAMPLES) {
            samples[i] = (double)(phase - LEVEL_SAMPLES) / EDGE_SAMPLES;
        } else if (phase < 2 * LEVEL_SAMPLES + EDGE_SAMPLES) {
            samples[i] = 1.0;
        } else {
            samples[i] = 1.0 - (double)(phase - 2 * LEVEL_SAMPLES - EDGE_SAMPLES) / EDGE_SAMPLES;
        }
    }

    ViInt32 functionCount = 0;
    if (Failed(MvMeasInit(), "MvMeasInit") ||
        Failed(MvMeasNumFunctions(&functionCount), "MvMeasNumFunctions")) {
        return 1;
    }
    printf("A pulse train from 0 to 1, %d samples 1 ns apart, %d per period, edges of %d samples\n",
           SAMPLE_COUNT, SAMPLES_PER_PERIOD, EDGE_SAMPLES);
    printf("(in the units, * is the sample's unit and # the time unit):\n");
    int failures = 0;
    for (ViInt32 function = 0; function < functionCount; ++function) {
        failures += PrintMeasurement(function, samples);
    }
    int failed = Failed(MvMeasDone(), "MvMeasDone") || failures != 0;
    /* Results that never reached the standard output (a full disk, a
     * closed pipe) fail the example too. */
    if (fflush(stdout) != 0 || ferror(stdout)) {
        perror("standard output");
        failed = 1;
    }
    return failed;
}
