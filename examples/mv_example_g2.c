/* Opens a simulated NF866 second-generation waveform generator through the
 * MorvnG2_ functions of the driver library MvDrv4, configures its memory,
 * output and trigger, writes 16 periods of a sine wave (1024 samples),
 * generates them, waits for the end, stops and calibrates the output. The simulated module loads
 * its FPGA from "NF866DefaultFPGA1.bit", which the example writes into the
 * current folder, where the driver looks first. Plain C99 on the public
 * headers and the shared library only; no hardware is needed. */
#include "MvDrvG2.h"
#include "MvStatusCodes.h"

#include <math.h>
#include <stdio.h>

#define RESOURCE "PCI::NF866"
#define SIMULATION_OPTIONS "simulate=1,Cal=0,NoSleep=1"
#define BIT_FILE "NF866DefaultFPGA1.bit"
#define BIT_FILE_BYTES 1000
#define CHANNEL 1
#define FULL_SCALE_VOLTS 1.0
#define COUPLING_DC_50_OHM 3
#define SAMPLE_COUNT 1024
#define PERIOD_SAMPLES 64
#define WAIT_MS 1000
#define PI 3.14159265358979323846

/* A warning is reported and the example goes on; an error ends it. */
static int Failed(ViSession handle, ViStatus status, const char* call)
{
    char text[256];
    if (status == VI_SUCCESS) {
        return 0;
    }
    MorvnG2_errorMessage(handle, status, text);
    fprintf(stderr, "%s: 0x%08X %s\n", call, (unsigned)status, text);
    return status < VI_SUCCESS;
}

/* The configuration stream of the simulated FPGA: a header of four 0xFF. */
static int WriteBitFile(void)
{
    FILE* file = fopen(BIT_FILE, "wb");
    int i;
    if (file == NULL) {
        perror(BIT_FILE);
        return 1;
    }
    for (i = 0; i < BIT_FILE_BYTES; ++i) {
        fputc(i < 4 ? 0xFF : 0x5A, file);
    }
    /* The bytes reach the file when it closes, where a full disk fails
     * them. */
    if (fclose(file) != 0) {
        perror(BIT_FILE);
        return 1;
    }
    return 0;
}

/* Without the kernel module the search reports that it found no access;
 * the simulated module opens all the same. */
static ViStatus Open(ViSession* handle)
{
    const ViStatus status = MorvnG2_InitWithOptions(RESOURCE, VI_FALSE, VI_FALSE, SIMULATION_OPTIONS, handle);
    return status == MORVANE_ERROR_NO_ACCESS && *handle != 0 ? VI_SUCCESS : status;
}

static int Configure(ViSession handle)
{
    ViReal64 interval = 0.0;
    ViReal64 delay = 0.0;
    ViReal64 position = 0.0;
    return Failed(handle, MorvnG2_configMemory(handle, SAMPLE_COUNT, 1), "MorvnG2_configMemory") ||
           Failed(handle, MorvnG2_getHorizontal(handle, &interval, &delay, &position),
                  "MorvnG2_getHorizontal") ||
           Failed(handle, MorvnG2_configHorizontal(handle, interval, delay, position),
                  "MorvnG2_configHorizontal") ||
           Failed(handle,
                  MorvnG2_configVertical(handle, CHANNEL, FULL_SCALE_VOLTS, 0.0, COUPLING_DC_50_OHM, 0),
                  "MorvnG2_configVertical") ||
           Failed(handle, MorvnG2_configTrigClass(handle, 0, 1, 0, 0, 0.0, 0.0), "MorvnG2_configTrigClass");
}

static int Generate(ViSession handle)
{
    ViChar wave[SAMPLE_COUNT];
    ViBoolean done = 0;
    ViReal64 interval = 0.0;
    ViReal64 delay = 0.0;
    ViReal64 position = 0.0;
    int i;
    for (i = 0; i < SAMPLE_COUNT; ++i) {
        wave[i] = (ViChar)(int)lround(127.0 * sin(2.0 * PI * i / PERIOD_SAMPLES));
    }
    if (Failed(handle, MorvnG2_writeCharWform(handle, CHANNEL, 0, SAMPLE_COUNT, wave),
               "MorvnG2_writeCharWform") ||
        Failed(handle, MorvnG2_startGeneration(handle), "MorvnG2_startGeneration") ||
        Failed(handle, MorvnG2_genDone(handle, &done), "MorvnG2_genDone") ||
        Failed(handle, MorvnG2_waitForEndOfGeneration(handle, WAIT_MS), "MorvnG2_waitForEndOfGeneration") ||
        Failed(handle, MorvnG2_stopGeneration(handle), "MorvnG2_stopGeneration") ||
        Failed(handle, MorvnG2_getHorizontal(handle, &interval, &delay, &position),
               "MorvnG2_getHorizontal")) {
        return 1;
    }
    printf("Generated %d samples of a sine, one every %g s (done after the first poll: %d)\n", SAMPLE_COUNT,
           interval, done);
    return 0;
}

int main(void)
{
    ViSession handle = 0;
    int failed;
    if (WriteBitFile() || Failed(0, Open(&handle), "MorvnG2_InitWithOptions")) {
        return 1;
    }
    failed = Configure(handle) || Generate(handle) ||
             Failed(handle, MorvnG2_calibrate(handle), "MorvnG2_calibrate");
    if (!failed) {
        printf("Output calibrated\n");
    }
    failed = Failed(0, MorvnG2_closeAll(), "MorvnG2_closeAll") || failed;
    /* Results that never reached the standard output (a full disk, a
     * closed pipe) fail the example too. */
    if (fflush(stdout) != 0 || ferror(stdout)) {
        perror("standard output");
        failed = 1;
    }
    return failed;
}
