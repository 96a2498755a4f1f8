#pragma once

#include "DDrStatus.h"

#include <cstdint>

// The address of a programmable or storage device on a module (a CPLD, an
// FPGA of a logic-device block, an FPGA image in flash, an EEPROM or a table
// in it, an acquisition controller, mezzanine I/O, a time-to-digital
// converter), as clients name it in text ("Block1Dev1", "CPLD1Dev2",
// "EEPROM2Dev1LookUp3") or as code that knows the device builds it. A small
// value that owns nothing; its users read the members directly.
class DDrLogicDevId
{
public:
    enum Protocol : int32_t
    {
        PROTOCOL_NONE = 0,
        PROTOCOL_CPLD1 = 1,
        PROTOCOL_CPLD2 = 2,
        PROTOCOL_EEPROM = 3,
        PROTOCOL_FPGA = 4,
        PROTOCOL_FLASH = 5,
        PROTOCOL_TOR = 6,
        PROTOCOL_MEZZIO = 7,
        PROTOCOL_FIRFILTER = 8,
        PROTOCOL_ADCDELAYS = 9,
        PROTOCOL_TDC = 10
    };

    enum Content : int32_t
    {
        CONTENT_NONE = -1,
        CONTENT_LOOKUP = 0,
        CONTENT_LOOKUPPOLYNOM = 1,
        CONTENT_ADCDELAYS = 2,
        CONTENT_FIRFILTER = 3,
        CONTENT_MEZZIO_SINGLE = 4,
        CONTENT_MEZZIO_DUAL = 5,
        CONTENT_BOARDID = 6,
        CONTENT_ADCGAINOFFSET = 7
    };

    // Only the first 255 characters of a name are read.
    static constexpr int32_t MaxNameLength = 255;

    DDrLogicDevId() = default;
    DDrLogicDevId(const Protocol& protocol, const int32_t& block, const int32_t& device,
                  const int32_t& index);
    virtual ~DDrLogicDevId() = default;
    DDrLogicDevId(const DDrLogicDevId&) = default;
    DDrLogicDevId& operator=(const DDrLogicDevId&) = default;

    // Fills a freshly built identifier from a device name (case does not
    // matter). An invalid name answers MORVANE_ERROR_PARAM_STRING_INVALID
    // and leaves the identifier invalid, with whatever members the parse had
    // set by then.
    DDrStatus ExtractDeviceType(const char* name);

    bool m_valid = false;
    Protocol m_protocol = PROTOCOL_NONE;
    int32_t m_block = 0;
    int32_t m_device = 0;
    int32_t m_content = CONTENT_NONE;
    int32_t m_index = 0;
};
