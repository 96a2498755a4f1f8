/* Opens a simulated ZNT8966 third-generation waveform generator through the
 * IVI-style MvG4_ functions of the driver library MvDrv4, lists its output
 * channels, loads one period of a sine as the arbitrary waveform of the
 * first output, generates it, triggers, stops, switches that output to a
 * standard sine and calibrates. The simulated module loads its FPGAs from
 * bit files, which the example writes into the current folder, where the
 * driver looks first. Plain C99 on the public headers and the shared library
 * only; no hardware is needed. */
#include "MvDrvG4.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"

#include <math.h>
#include <stdio.h>

#define RESOURCE "PCI::ZNT8966"
#define SIMULATION_OPTIONS "simulate=1,CalSim=1,Cal=0,NoSleep=1"
#define BIT_FILE_BYTES 1000
#define WAVEFORM_SAMPLES 1000
#define NAME_SIZE 32
#define WAIT_MS 100
#define SINE 1
#define PI 3.14159265358979323846

/* A warning is reported and the example goes on; an error ends it. */
static int Failed(ViSession vi, ViStatus status, const char* call)
{
    char text[256];
    if (status == VI_SUCCESS) {
        return 0;
    }
    Morvn_errorMessage(vi, status, text, (ViInt32)sizeof text);
    fprintf(stderr, "%s: 0x%08X %s\n", call, (unsigned)status, text);
    return status < VI_SUCCESS;
}

/* The configuration stream of a simulated FPGA: a header of four 0xFF. */
static int WriteBitFile(const char* name)
{
    FILE* file = fopen(name, "wb");
    int i;
    if (file == NULL) {
        perror(name);
        return 1;
    }
    for (i = 0; i < BIT_FILE_BYTES; ++i) {
        fputc(i < 4 ? 0xFF : 0x5A, file);
    }
    /* The bytes reach the file when it closes, where a full disk fails
     * them. */
    if (fclose(file) != 0) {
        perror(name);
        return 1;
    }
    return 0;
}

static int WriteBitFiles(void)
{
    return WriteBitFile("ZNT8966FPGA1.bit") || WriteBitFile("ZNT8966FPGA2.bit") ||
           WriteBitFile("ZNT8966FPGA2EnhDPU.bit") || WriteBitFile("ZNT8966FPGA2L25.bit");
}

/* Without the kernel module the search reports that it found no access;
 * the simulated module opens all the same. */
static ViStatus Open(ViSession* vi)
{
    char resource[] = RESOURCE;
    const ViStatus status = MvG4_InitWithOptions(resource, VI_FALSE, VI_FALSE, SIMULATION_OPTIONS, vi);
    return status == MORVANE_ERROR_NO_ACCESS && *vi != 0 ? VI_SUCCESS : status;
}

static int ListChannels(ViSession vi, ViInt32* count)
{
    char name[NAME_SIZE];
    ViInt32 index;
    if (Failed(vi, MvG4_GetAttributeViInt32(vi, "", MVG4_ATTR_GEN_CHANNEL_COUNT, count),
               "MvG4_GetAttributeViInt32")) {
        return 1;
    }
    printf("%d output channels:", (int)*count);
    for (index = 1; index <= *count; ++index) {
        if (Failed(vi, MvG4_GetChannelName(vi, index, NAME_SIZE, name), "MvG4_GetChannelName")) {
            return 1;
        }
        printf(" \"%s\"", name);
    }
    printf("\n");
    return 0;
}

static int Generate(ViSession vi)
{
    static ViReal64 wave[WAVEFORM_SAMPLES];
    ViInt32 handle = 0;
    ViInt32 index;
    for (index = 0; index < WAVEFORM_SAMPLES; ++index) {
        wave[index] = sin(2.0 * PI * index / WAVEFORM_SAMPLES);
    }
    if (Failed(vi, MvG4_CreateArbWaveform(vi, WAVEFORM_SAMPLES, wave, &handle), "MvG4_CreateArbWaveform") ||
        Failed(vi, MvG4_ConfigureArbWaveform(vi, "OUTPUT 1", handle, 1.0, 0.0),
               "MvG4_ConfigureArbWaveform") ||
        Failed(vi, MvG4_ConfigureOutputEnabled(vi, "OUTPUT 1", VI_TRUE), "MvG4_ConfigureOutputEnabled") ||
        Failed(vi, MvG4_InitiateGeneration(vi), "MvG4_InitiateGeneration") ||
        Failed(vi, MvG4_SendSoftwareTrigger(vi), "MvG4_SendSoftwareTrigger") ||
        Failed(vi, MvG4_WaitForEndOfProcessing(vi, WAIT_MS), "MvG4_WaitForEndOfProcessing") ||
        Failed(vi, MvG4_AbortGeneration(vi), "MvG4_AbortGeneration")) {
        return 1;
    }
    printf("Generated waveform %d of %d samples\n", (int)handle, WAVEFORM_SAMPLES);
    /* A 1 MHz sine of 0.4 V on the first output. */
    if (Failed(vi, MvG4_ConfigureStandardWaveform(vi, "OUTPUT 1", SINE, 0.4, 0.0, 1e6, 0.0),
               "MvG4_ConfigureStandardWaveform") ||
        Failed(vi, MvG4_InitiateGeneration(vi), "MvG4_InitiateGeneration") ||
        Failed(vi, MvG4_AbortGeneration(vi), "MvG4_AbortGeneration")) {
        return 1;
    }
    printf("Generated a standard sine\n");
    return 0;
}

int main(void)
{
    ViSession vi = 0;
    ViInt32 count = 0;
    int failed;
    if (WriteBitFiles() || Failed(0, Open(&vi), "MvG4_InitWithOptions")) {
        return 1;
    }
    failed = ListChannels(vi, &count) || Generate(vi) || Failed(vi, MvG4_calibrate(vi), "MvG4_calibrate");
    if (!failed) {
        printf("Calibrated\n");
    }
    failed = Failed(vi, MvG4_close(vi), "MvG4_close") || failed;
    /* Results that never reached the standard output (a full disk, a
     * closed pipe) fail the example too. */
    if (fflush(stdout) != 0 || ferror(stdout)) {
        perror("standard output");
        failed = 1;
    }
    return failed ? 1 : 0;
}
