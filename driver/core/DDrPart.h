#pragma once

#include <cstdint>
#include <list>
#include <string>

class DDrPartIO;
class DDrPartList;
class DDrStatus;
class HW_ListExec;
class HW_RegisterA;

// The base of every part of a board (clock synthesizer, ADC, DAC, delay line,
// firmware block ...): a name, a place in its board's part list and the five
// operations every part offers.
class DDrPart
{
public:
    // A part is powered down by state 1 and up by any other.
    enum PowerState : int32_t
    {
        PowerUp = 0,
        PowerDown = 1
    };

    DDrPart(DDrPartList& list, const char* name, int32_t value1, int32_t value2, int32_t value3,
            int32_t value4, int32_t value5);
    DDrPart(const DDrPart&) = delete;
    DDrPart& operator=(const DDrPart&) = delete;
    virtual ~DDrPart();

    virtual DDrStatus Power(HW_ListExec& list, const PowerState& state) = 0;
    virtual DDrStatus Init(HW_ListExec& list) = 0;
    virtual DDrStatus Reset(HW_ListExec& list) = 0;
    virtual DDrStatus DeviceIO(DDrPartIO& request) = 0;
    virtual DDrStatus GetRegisters(std::list<HW_RegisterA*>& registers) = 0;

    const std::string& GetName() const { return m_name; }
    int32_t GetValue(int32_t index) const { return m_values[index]; }

private:
    std::string m_name;
    int32_t m_values[5];
};
