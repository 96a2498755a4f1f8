#pragma once

#include "DDrStatus.h"
#include "UTlAttrDoubleFunction.h"
#include "UTlAttrDoubleFunction1.h"

#include <array>
#include <cstdint>
#include <memory>

class HW_ListExec;
class HW_Reg32Bit;
class TRcFpgaFirmwareBrisa;
class UTlAttrList;

// The FPGA's system monitor on a Brisa board: the junction temperature and
// ten supply voltages and currents, each a read-only real attribute of the
// board ("SysMon_Tj", "SysMon_VccINT_V" ...) computed afresh from the
// monitor's registers on every read.
class TRcSystemMonitor
{
public:
    enum Measure : int32_t
    {
        FPGA_Tj = 0,
        VccINT_V,
        VccAux_V,
        PCIe_12V_V,
        PCIe_12V_I,
        PCIe_3V3_V,
        PCIe_3V3_I,
        POS_VADJME_V,
        NEG_VADJME_V,
        POS_5V_V,
        NEG_5V_V,
        NbrMeasures
    };

    // One measure: a 10-bit field of a value register, scaled.
    struct Row
    {
        Measure measure;
        const char* name;
        int32_t valueRegister;
        uint32_t mask;
        int32_t shift;
        double scale;
        double offset;
    };

    TRcSystemMonitor(UTlAttrList& attributes, const TRcFpgaFirmwareBrisa& firmware);
    virtual ~TRcSystemMonitor();
    TRcSystemMonitor(const TRcSystemMonitor&) = delete;
    TRcSystemMonitor& operator=(const TRcSystemMonitor&) = delete;

    // Enables the monitor through the board's initialisation list.
    DDrStatus Init(HW_ListExec& list);
    // Degrees Celsius.
    double GetJunctionTemp() const;
    // False for a measure outside 0 to 10; the value is written when the
    // pointer is given.
    bool GetMeasure(int32_t measure, double* value) const;
    // 0.0 for a measure outside 0 to 10.
    double GetMeasure(const Measure& measure) const;

    static const Row* FindRow(int32_t measure);

private:
    void RemoveAttributes();
    UTlAttrList& m_attributes;
    HW_Reg32Bit* m_control;
    HW_Reg32Bit* m_status;
    std::array<HW_Reg32Bit*, 8> m_values{};
    UTlAttrDoubleFunction<TRcSystemMonitor> m_attrTj;
    std::array<std::unique_ptr<UTlAttrDoubleFunction1<TRcSystemMonitor, Measure>>, NbrMeasures>
        m_attrMeasures;
};
