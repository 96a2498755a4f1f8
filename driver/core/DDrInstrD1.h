#pragma once

#include "DDrAvgValueType.h"
#include "DDrInstr.h"

struct MvDataDescriptor;
struct MvReadParameters;

// The base of the digitizer instruments: the operations the digitizer C
// functions reach after a down-cast.
class DDrInstrD1 : public DDrInstr
{
public:
    explicit DDrInstrD1(const DDrInstrId& identifier);
    ~DDrInstrD1() override;

    virtual DDrStatus MvDrvD1_acqDone(uint16_t* done) = 0;
    virtual DDrStatus MvDrvD1_acquireEx(int32_t mode, int32_t flags, int32_t parameters,
                                        int32_t reserved) = 0;
    virtual DDrStatus MvDrvD1_configAvgConfig(int32_t channel, const char* name, void* value,
                                              DDrAvgValueType type) = 0;
    virtual DDrStatus MvDrvD1_configHorizontal(double sampInterval, double delay) = 0;
    virtual DDrStatus MvDrvD1_configMemoryEx(uint32_t samplesHigh, uint32_t samplesLow, int32_t segments,
                                             int32_t banks, int32_t flags) = 0;
    virtual DDrStatus MvDrvD1_configMode(int32_t mode, int32_t modifier, int32_t flags) = 0;
    virtual DDrStatus MvDrvD1_configSetupArray(int32_t channel, int32_t type, int32_t count, void* data) = 0;
    virtual DDrStatus MvDrvD1_configVertical(int32_t channel, double fullScale, double offset,
                                             int32_t coupling, int32_t bandwidth) = 0;
    virtual DDrStatus MvDrvD1_forceTrigEx(int32_t type, int32_t modifier, int32_t flags) = 0;
    virtual DDrStatus MvDrvD1_getAvgConfig(int32_t channel, const char* name, void* value,
                                           DDrAvgValueType type) = 0;
    virtual DDrStatus MvDrvD1_getHorizontal(double* sampInterval, double* delay) = 0;
    virtual DDrStatus MvDrvD1_getMode(int32_t* mode, int32_t* modifier, int32_t* flags) = 0;
    virtual DDrStatus MvDrvD1_getMemoryEx(uint32_t* samplesHigh, uint32_t* samplesLow, int32_t* segments,
                                          int32_t* banks, int32_t* flags) = 0;
    virtual DDrStatus MvDrvD1_getSetupArray(int32_t channel, int32_t type, int32_t count, void* data,
                                            int32_t* outCount) = 0;
    virtual DDrStatus MvDrvD1_getVertical(int32_t channel, double* fullScale, double* offset,
                                          int32_t* coupling, int32_t* bandwidth) = 0;
    virtual DDrStatus MvDrvD1_readData(int32_t channel, MvReadParameters* parameters, void* data,
                                       MvDataDescriptor* descriptor, void* segDescs) = 0;
    virtual DDrStatus MvDrvD1_waitForEndOfAcquisition(int32_t timeoutMs) = 0;
};
