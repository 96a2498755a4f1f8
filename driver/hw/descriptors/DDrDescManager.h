#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "MvDevType.h"
#include "MvIface.h"

class DDrDesc;
struct DDrModel;

// The descriptor factory: makes the descriptor class of a module, from its raw
// EEPROM image or from a model, by the model table's descriptor kind.
class DDrDescManager
{
public:
    using Maker = std::unique_ptr<DDrDesc> (*)(MvIface iface, MvDevType devType);

    // 2 when the image carries the PCI bridge's extra long load (bit 25 of
    // word 11), otherwise 0.
    static MvIface DeducedIFace(const int32_t* image);
    // Decodes a module's raw EEPROM image (128 words) into the descriptor class
    // of the model it names; a foreign vendor gives a plain, invalid descriptor.
    static std::unique_ptr<DDrDesc> new_DDrDesc(const int32_t* image);
    // A new descriptor of the model's class, built for the model.
    static std::unique_ptr<DDrDesc> new_DDrDesc(const char* serialBegin, int32_t serialNumber,
                                                int16_t cpldVersion, const DDrModel& model,
                                                const uint8_t* data, const uint16_t* words);

    // Enters the descriptor class of a kind (none removes it) and returns the
    // class it replaces. Kinds are entered before any descriptor is made; the
    // factory itself only reads the table.
    static Maker RegisterKind(int32_t descKind, Maker maker);

private:
    using KindTable = std::map<int32_t, Maker>;

    static KindTable& Kinds();
    static std::unique_ptr<DDrDesc> MakeOfKind(int32_t descKind, MvIface iface, MvDevType devType);
};
