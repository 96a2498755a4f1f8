#pragma once

#include "DDrCalProgress.h"
#include "DDrPartList.h"
#include "TRcCalFlags.h"
#include "TRcCalPartList.h"
#include "TRcCalSeqSetup.h"
#include "TestCalMeasures.h"
#include "TestPartsDesc.h"
#include "TestTraceDevice.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// What a DDR memory part is calibrated with: a device for its registers,
// the board's lists, calibration flags (verbose or not), a calibration log
// and the progress that carries a cancel.
class DDrMemoryTestRig : public ::testing::Test
{
protected:
    static ViInt32 Collect(const MvAttrDescStruct*, void* user, ViConstString line)
    {
        *static_cast<std::string*>(user) += line;
        return 0;
    }

    explicit DDrMemoryTestRig(DDrDevice::BusType bus = DDrDevice::BusPCI) : device(bus)
    {
        log.SetCallUserCallBack(true);
        log.SetCallBackString(&Collect, &lines);
    }

    template <typename Memory> TRcCalStatus Calibrate(Memory& memory, bool verbose = true)
    {
        const TRcCalFlags flags(0, -1, verbose ? 2 : 0, nullptr);
        progress.Start();
        const TRcCalStatus status = memory.Calibrate(flags, setup, measures, log, 0, 25.0, progress);
        progress.End();
        return status;
    }
    const std::string& Log() const { return lines; }
    bool Logged(const std::string& line) const { return Log().find(line) != std::string::npos; }

    TestPartsDesc desc;
    TestTraceDevice device;
    UTlAttrList attributes{1};
    DDrPartList parts;
    TRcCalPartList calParts;
    std::vector<std::string> journal;
    TestCalMeasures measures{desc, journal};
    TRcCalSeqSetup setup;
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    // Every line of the calibration log.
    std::string lines;
    DDrCalProgress progress;
};
