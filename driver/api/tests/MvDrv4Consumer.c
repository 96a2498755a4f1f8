/* A C99 program on the shared library alone: it includes every public header
 * of the driver and runs what needs no instrument. */
#include "MvAttributes.h"
#include "MvChannelCodes.h"
#include "MvDrvA0Devices.h"
#include "MvDrvA0Eeprom.h"
#include "MvDrvA0SelfTests.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Averager.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Processing.h"
#include "MvDrvD1Service.h"
#include "MvDrvD1Trigger.h"
#include "MvDrvG2.h"
#include "MvDrvG4.h"
#include "MvDrvGeneric.h"
#include "MvDrvSafetyLock.h"
#include "MvDrvT3.h"
#include "MvExport.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"
#include "MvVisaTypes.h"
#include "MvVmeBoards.h"
#include "MvVmeBridge.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

static int failures = 0;

static void check(int condition, const char* what)
{
    if (!condition) {
        fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

static char last_line[512];
static int lines_seen = 0;

static ViInt32 keep_line(const MvAttrDescStruct* descriptor, void* user, ViConstString line)
{
    (void)descriptor;
    (void)user;
    strncpy(last_line, line != NULL ? line : "", sizeof last_line - 1);
    ++lines_seen;
    return 0;
}

static void status_texts(void)
{
    char text[128];
    check(Morvn_getStatusCode("VI_ERROR_PARAMETER1") == VI_ERROR_PARAMETER1, "status code by name");
    check(Morvn_getStatusCode("NO_SUCH_STATUS") == MORVANE_ERROR_UNKNOWN_ERROR, "unknown status name");
    check(Morvn_getStatusString(VI_ERROR_PARAMETER2, text, (ViInt32)sizeof text) == VI_SUCCESS &&
              strcmp(text, "VI_ERROR_PARAMETER2") == 0,
          "status name by code");
    check(Morvn_errorMessage(0, VI_ERROR_PARAMETER3, text, (ViInt32)sizeof text) == VI_SUCCESS &&
              strcmp(text, "ERROR: Parameter 3 out of range") == 0,
          "status message by code");
    check(Morvn_getStatusString(VI_ERROR_PARAMETER2, text, 4) == MORVANE_ERROR_BUFFER_OVERFLOW &&
              strcmp(text, "VI_") == 0,
          "a short buffer gets the clipped text");
}

static void model_lists(void)
{
    char models[4096];
    char options[1024];
    char first[64];
    size_t length;
    check(Morvn_getModelList(0, models, (ViInt32)sizeof models) == VI_SUCCESS &&
              strstr(models, "KX823") != NULL,
          "the list of every model");
    check(Morvn_getModelList(1, models, (ViInt32)sizeof models) == VI_SUCCESS && models[0] != '\0',
          "the list of the digitizers");
    length = strcspn(models, ",");
    check(length > 0 && length < sizeof first, "a model name in the list");
    memcpy(first, models, length);
    first[length] = '\0';
    check(Morvn_getModelOptions(first, options, (ViInt32)sizeof options) == VI_SUCCESS, "options of a model");
    check(Morvn_getModelOptions("NoSuchModel", options, (ViInt32)sizeof options) < 0, "options of no model");
}

static void driver_wide_attributes(void)
{
    ViInt32 value = -1;
    check(Morvn_setAttributeLong(0, 0, "logMvDrv4CallBackEnabled", 1) == VI_SUCCESS,
          "switch the callback log");
    check(Morvn_setAttributeLong(0xFFFFFFFFu, 0, "logUserEnabled", 1) == VI_SUCCESS, "switch the user log");
    check(Morvn_getAttributeLong(0xFFFFFFFFu, 0, "logUserEnabled", &value) == VI_SUCCESS && value == 1,
          "read a switch back");
    check(Morvn_setAttrCallBackString(0, 0, "logMvDrv4File", keep_line, NULL) == VI_SUCCESS,
          "a callback on the log");
    check(Morvn_addInLog("100% of %s stays text") == VI_SUCCESS, "a line of the caller's own");
    check(lines_seen > 0 && strstr(last_line, "100% of %s stays text") != NULL,
          "the line reaches the callback");
    check(Morvn_setAttributeLong(0, 0, "logRegistersEnabled", 1) == VI_SUCCESS, "switch the register log");
    rw_log("register line %d of board code\n", 7);
    check(strstr(last_line, "register line 7 of board code") != NULL,
          "board code writes on the register log");
    check(Morvn_setAttributeLong(0, 0, "logRegistersEnabled", 0) == VI_SUCCESS, "register log off again");
    check(Morvn_setAttrCallBackString(0, 0, "logMvDrv4File", NULL, NULL) == VI_SUCCESS, "callback removed");
    check(Morvn_getAttributeLong(0, 0, "noSuchAttribute", &value) < 0, "an unknown attribute");
}

static void open_and_close(void)
{
    ViSession handle = 0;
    ViInt32 channels = 0;
    check(Morvn_closeAll() == VI_SUCCESS, "close-all with nothing open");
    /* The library registers its families when it loads: a simulated KX823
     * opens (without the kernel module the search for physical modules
     * reports that it found no access). */
    const ViStatus open = Morvn_InitWithOptions("PCI::KX823", 0, 0, "simulate=1,cal=0,nosleep=1", &handle);
    check(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS, "a simulated KX823 opens");
    check(Morvn_getNbrChannels(handle, &channels) == VI_SUCCESS && channels > 0, "the KX823 has channels");
    check(Morvn_close(handle) == VI_SUCCESS, "close");
    check(Morvn_getNbrChannels(handle, &channels) == VI_ERROR_PARAMETER1, "no instrument behind the handle");
    check(Morvn_getVersion(MV_SAFETY_LOCK_DEFAULT_HANDLE, MV_SAFETY_LOCK_DEFAULT_ITEM, NULL) ==
              VI_ERROR_PARAMETER1,
          "the safety key answers as an unknown handle");
    check(Morvn_closeAll() == VI_SUCCESS, "close-all");
}

/* A simulated time-to-digital converter through the MorvnT3_ functions:
 * configured, acquired and read as reals. */
static void time_to_digital(void)
{
    ViSession handle = 0;
    ViSession digitizer = 0;
    ViReal64 times[13 * 4];
    MvT3ReadParameters request;
    MvT3DataDescriptor descriptor;
    ViBoolean done = 0;
    ViStatus open = Morvn_InitWithOptions("PCI::JR596", 0, 0, "simulate=1,cal=0,nosleep=1", &handle);
    check(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS, "a simulated JR596 opens");
    check(MorvnT3_configMode(handle, 1, 0, 0) == VI_SUCCESS, "MorvnT3_configMode");
    check(MorvnT3_acquire(handle) == VI_SUCCESS, "MorvnT3_acquire");
    check(MorvnT3_waitForEndOfAcquisition(handle, 1000) == VI_SUCCESS, "MorvnT3_waitForEndOfAcquisition");
    check(MorvnT3_acqDone(handle, &done) == VI_SUCCESS && done == 1, "MorvnT3_acqDone");
    memset(&request, 0, sizeof request);
    request.dataSizeInBytes = sizeof times;
    request.dataType = 3;
    check(MorvnT3_readDataReal64(handle, 0, &request, times, &descriptor) == VI_SUCCESS &&
              descriptor.nbrValues == 12 && descriptor.valueType == 0,
          "MorvnT3_readDataReal64 gives the 12 times of the event");
    open = Morvn_InitWithOptions("PCI::KX823", 0, 0, "simulate=1,cal=0,nosleep=1", &digitizer);
    check(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS, "a simulated KX823 opens beside it");
    check(MorvnT3_acquire(digitizer) == VI_ERROR_PARAMETER1,
          "a digitizer is not a time-to-digital converter");
    check(Morvn_closeAll() == VI_SUCCESS, "close-all");
}

static void vme_bridge_and_devices(void)
{
    ViInt32 count = -1;
    check(swap_bytes_reg32(0x80000029u) == 0x29000080u, "swap_bytes_reg32");
    check(io_sbs_init() == 1, "io_sbs_init reports no adapter library");
    check(bt_open_dyn == NULL, "no adapter entry point is set");
    check(MorvnA0_findDevices(2, &count) == VI_ERROR_PARAMETER1, "MorvnA0_findDevices checks its selection");
}

static void eeprom_images(void)
{
    char text[16];
    check(MorvnA0_eepromGetInfo(1, 0, text, sizeof text) == VI_SUCCESS && strcmp(text, "C06-D02") == 0,
          "MorvnA0_eepromGetInfo gives the layout version");
    check(MorvnA0_eepromGetMvModel(92, NULL, NULL, 0) == VI_ERROR_PARAMETER1, "the model table ends at 91");
}

static void vme_boards(void)
{
    ViUInt16 table[4] = {0x0C00, 0x0800, 0x0001, 0x0C03};
    check(glt9066_init(NULL) == -1, "a board function refuses a null window");
    check(complete_translation_table(table, 4) == 0 && table[1] == 0x0C01 && table[2] == 1,
          "the bad block takes the spare");
    check(rw_read_pci32_blt() == -1, "no PCI block transfer");
}

static void generators_without_instruments(void)
{
    ViInt32 version = 0;
    char message[256];
    check(MorvnG2_getNbrPhysicalInstruments(NULL) == VI_ERROR_PARAMETER1,
          "a generator count needs its variable");
    check(MorvnG2_startGeneration(0x7777) == VI_ERROR_PARAMETER1, "no generator behind an unknown handle");
    check(MorvnG2_waitForEndOfGeneration(0x7777, 10) == VI_ERROR_PARAMETER1,
          "the wait is a plain C function");
    check(MorvnG2_getVersion(0x7777, 1, &version) == VI_ERROR_PARAMETER1, "no version of an unknown handle");
    check(MorvnG2_errorMessage(0, VI_ERROR_PARAMETER2, message) == VI_SUCCESS &&
              strcmp(message, "ERROR: Parameter 2 out of range") == 0,
          "a generator status message");
}

static void third_generation_generator(void)
{
    char prefix[16];
    ViInt32 size = 0;
    check(MvG4_GetAttributeViString(0, "", MVG4_ATTR_CLASS_DRIVER_PREFIX, (ViInt32)sizeof prefix, prefix) ==
                  VI_SUCCESS &&
              strcmp(prefix, "MvG4") == 0,
          "the library's class-driver prefix through session 0");
    check(MvG4_InitiateGeneration(0x7777) == VI_ERROR_PARAMETER1, "no generator behind an unknown handle");
    check(MvG4_QueryArbWfmCapabilities(0x7777, NULL, NULL, NULL, &size) == VI_ERROR_PARAMETER1 && size == 0,
          "nothing written for an unknown handle");
    check(MorvnG4_configTrigClass(0x7777, 0, 1, 0, 0, 0.0, 0.0) == VI_ERROR_PARAMETER1,
          "the trigger class needs a generator");
}

/* The margin record holds a pointer after five 32-bit fields: 32 bytes with
 * the pointer at 24 on 64 bits, 24 bytes on 32 bits. */
typedef char
    margin_record_size_checked[sizeof(MvTOR166CaptureMarginInfo) == (sizeof(void*) == 8 ? 32 : 24) ? 1 : -1];
typedef char margin_buffer_offset_checked
    [offsetof(MvTOR166CaptureMarginInfo, buffer) == (sizeof(void*) == 8 ? 24 : 20) ? 1 : -1];

static void record_layouts(void)
{
    MvTOR166CaptureMarginInfo margins[8][2];
    check(sizeof margins == 16 * sizeof(MvTOR166CaptureMarginInfo),
          "margin records are packed in rows of two");
    check(offsetof(MvTOR166CaptureMarginInfo, bufferSize) == 16, "bufferSize follows four 32-bit fields");
}

static int self_test_lines = 0;

static int count_self_test_line(const char* text)
{
    (void)text;
    ++self_test_lines;
    return 0;
}

static void self_tests_refuse_bad_arguments(void)
{
    MvSelfTestLogCallback callback = count_self_test_line;
    check(MorvnA0_testSimInstr_LogCb(3, "KX823", "", callback) == VI_ERROR_PARAMETER1, "self-test type 3");
    check(MorvnA0_testSimInstr(0, NULL, NULL) == VI_ERROR_PARAMETER2, "self-test without a model");
    check(self_test_lines == 0, "refused self-tests report nothing");
}

int main(void)
{
    record_layouts();
    vme_bridge_and_devices();
    vme_boards();
    eeprom_images();
    status_texts();
    model_lists();
    driver_wide_attributes();
    open_and_close();
    time_to_digital();
    generators_without_instruments();
    third_generation_generator();
    self_tests_refuse_bad_arguments();
    printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
