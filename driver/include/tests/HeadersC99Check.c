/* Compiled as C99: shows that the public headers are plain C, and checks at
 * run time that the fixed-width types have the widths the interface needs. */
#include "MvAttributes.h"
#include "MvChannelCodes.h"
#include "MvExport.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"
#include "MvVisaTypes.h"
#include "MvVmeBridge.h"
#include "MvDrvA0Devices.h"
#include "MvDrvA0Eeprom.h"
#include "MvDrvA0SelfTests.h"
#include "MvDrvT3.h"
#include "MvDrvG2.h"

#include <stddef.h>
#include <stdio.h>

static int check(int condition, const char* what)
{
    if (!condition) {
        fprintf(stderr, "failed: %s\n", what);
    }
    return condition ? 0 : 1;
}

static int check_attribute_records(void)
{
    int failures = 0;
    MvAttrDescStruct descriptor;
    IviRangeTableEntry end = {0.0, 0.0, 0.0, IVI_RANGE_TABLE_END_STRING, 0};
    failures += check(sizeof(descriptor.type) == 4 && sizeof(descriptor.channel) == 4,
                      "descriptor enumerations are 32-bit fields");
    failures += check(sizeof(descriptor.reserved3) == 2 && sizeof(descriptor.locked) == 2,
                      "descriptor flags are 16-bit fields");
    failures +=
        check(offsetof(MvAttrDescStruct, instrumentId) < offsetof(MvAttrDescStruct, type) &&
                  offsetof(MvAttrDescStruct, numberInCategory) < offsetof(MvAttrDescStruct, reserved1) &&
                  offsetof(MvAttrDescStruct, locked) < offsetof(MvAttrDescStruct, next),
              "descriptor fields keep their order");
    failures += check(MvAttrTypeInt64 == 4 && MvAttrAccessReadWrite == 3, "type and access values");
    failures += check(MvAttrCategoryInternal == 6 && MvAttrCategoryProfiling == 10, "category values");
    failures += check(MvAttrVisibilityPrivate == 1 && MvAttrVisibilityPublic == 2, "visibility values");
    failures += check((uintptr_t)end.cmdString == UINTPTR_MAX, "the end entry's text has all bits set");
    return failures;
}

static int check_channel_and_read_codes(void)
{
    int failures = 0;
    failures += check(sizeof(MvFixedFS) == 4 && sizeof(MvOffRange) == 4 && sizeof(MvBandWidthLimit) == 4 &&
                          sizeof(MvCouplAndImp) == 4,
                      "channel codes are 32-bit");
    failures += check(sizeof(MvReadType) == 4 && sizeof(MvReadDataMode) == 4, "read codes are 32-bit");
    failures += check(ReadInt8 == 0 && ReadInt16 == 1 && ReadInt32 == 2 && ReadReal64 == 3, "read types");
    failures +=
        check(ReadModeStdW == 0 && ReadModeSeqW == 1 && ReadModePeakPic == 10 && ReadModeSeqRawW == 11,
              "read modes");
    return failures;
}

static int check_read_records(void)
{
    int failures = 0;
    MvSegmentDescriptorRaw raw[2];
    failures += check(offsetof(MvReadParameters, flags) == 36 && offsetof(MvReadParameters, reserved) == 40,
                      "read parameters: flags is word 10, five reserved words follow");
    failures += check(offsetof(MvDataDescriptor, indexFirstPoint) == 4 &&
                          offsetof(MvDataDescriptor, sampInterval) == 8 &&
                          offsetof(MvDataDescriptor, vOffset) == 24 &&
                          offsetof(MvDataDescriptor, nbrReturnedSegments) == 32 &&
                          offsetof(MvDataDescriptor, nbrActualTriggersLo) == 40 &&
                          offsetof(MvDataDescriptor, familyWords) == 48,
                      "data descriptor offsets");
    failures += check(offsetof(MvSegmentDescriptor, timeStampHi) == 12, "segment descriptor offsets");
    failures += check(offsetof(MvSegmentDescriptorRaw, indexFirstPoint) == 16 &&
                          offsetof(MvSegmentDescriptorRaw, actualSegmentSize) == 20,
                      "raw segment descriptor offsets");
    failures += check((char*)&raw[1] - (char*)&raw[0] == 28, "raw segment descriptors follow every 28 bytes");
    failures += check(offsetof(MvSegmentDescriptorAvg, nbrAveragedInSeg) == 16 &&
                          offsetof(MvSegmentDescriptorAvg, avgSegmentInfo) == 32,
                      "averaged segment descriptor offsets");
    failures += check(MvIgnoreTDC == 1 && MvIgnoreLookUp == 2 && MvSkipCircular2Linear == 8, "read flags");
    return failures;
}

static int check_model_record(void)
{
    int failures = 0;
    failures += check(offsetof(MvModelInfo, modelIndex) == sizeof(ViConstString) &&
                          offsetof(MvModelInfo, cpldNbrInEeprom) == sizeof(ViConstString) + 28 &&
                          offsetof(MvModelInfo, reserved) == sizeof(ViConstString) + 32,
                      "model record: a native name pointer, then the fields in order");
    failures += check(sizeof(MvModelInfo) == (sizeof(ViConstString) == 8 ? 48 : 40), "model record size");
    return failures;
}

/* One 64-bit layout of the time-to-digital read records, for every program
 * that passes them on. */
static int check_tdc_read_records(void)
{
    int failures = 0;
    failures += check(sizeof(MvT3ReadParameters) == 40 && sizeof(MvT3DataDescriptor) == 40,
                      "time-to-digital read records are 40 bytes");
    failures += check(
        offsetof(MvT3ReadParameters, dataSizeInBytes) == 8 && offsetof(MvT3ReadParameters, reserved1) == 12 &&
            offsetof(MvT3ReadParameters, dataType) == 16 && offsetof(MvT3ReadParameters, readMode) == 20 &&
            offsetof(MvT3ReadParameters, reserved4) == 32,
        "read parameter offsets");
    failures += check(
        offsetof(MvT3DataDescriptor, nbrValues) == 8 && offsetof(MvT3DataDescriptor, valueSize) == 12 &&
            offsetof(MvT3DataDescriptor, valueType) == 16 && offsetof(MvT3DataDescriptor, readFlags) == 20 &&
            offsetof(MvT3DataDescriptor, reserved3) == 32,
        "data descriptor offsets");
    return failures;
}

int main(void)
{
    int failures = 0;
    ViStatus timeout = VI_ERROR_TMO;
    failures += check(sizeof(ViInt32) == 4, "ViInt32 is 32 bits");
    failures += check(sizeof(ViUInt32) == 4, "ViUInt32 is 32 bits");
    failures += check(sizeof(ViStatus) == 4, "ViStatus is 32 bits");
    failures += check(sizeof(ViSession) == 4, "ViSession is 32 bits");
    failures += check(sizeof(ViInt64) == 8, "ViInt64 is 64 bits");
    failures += check(sizeof(ViReal64) == 8, "ViReal64 is 64 bits");
    failures += check(sizeof(ViBoolean) == 2, "ViBoolean is 16 bits");
    failures += check(VI_SUCCESS == 0, "VI_SUCCESS is 0");
    failures += check(timeout < 0, "errors are negative as signed 32-bit values");
    failures += check((ViUInt32)timeout == 0xBFFF0015u, "VI_ERROR_TMO keeps its 32-bit value");
    failures += check(MORVANE_WARN_SETUP_ADAPTED > 0, "warnings are positive");
    failures += check_attribute_records();
    failures += check_channel_and_read_codes();
    failures += check_read_records();
    failures += check_model_record();
    failures += check_tdc_read_records();
    printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
