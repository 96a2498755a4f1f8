#pragma once

#include "DDrPart.h"

#include <cstdint>
#include <string>

class DDrStatus;
class HW_ListExec;
class TRcBoardConfA;
class TRcInstrSetup;

// The base of every digitizer part that takes part in the full and the
// reload configuration of its board (channel controls, mezzanines, clock
// chips, converter drivers, memory controllers): a part of the board's part
// list with its identity on the board.
class TRcPart : public DDrPart
{
public:
    // 0 a part without a specific identity, 3 + n mezzanine n, 6 + n the
    // channel control of internal channel n, 15 + n the DDR memory
    // controller at position n.
    using Id = int32_t;
    static constexpr Id IdGeneric = 0;
    static constexpr Id IdMezzanine0 = 3;
    static constexpr Id IdChannelCntrl0 = 6;
    static constexpr Id IdDDrMemory0 = 15;

    TRcPart(DDrPartList& list, const std::string& name, int32_t value1, int32_t value2, int32_t value3,
            int32_t value4, int32_t value5, Id id);

    // Queues the whole configuration of the part for the setup.
    virtual DDrStatus ConfFull(HW_ListExec& list, const TRcInstrSetup& setup, const TRcBoardConfA& conf) = 0;
    // Queues the configuration computed last once more.
    virtual DDrStatus ConfReload(HW_ListExec& list) = 0;

    Id GetId() const { return m_id; }

private:
    Id m_id;
};
