#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "MvDevType.h"
#include "MvIface.h"

class DDrDescVarA;

// Registered variables of a descriptor by position in the raw EEPROM image:
// word index × 32 + bit position.
using DDrDescVarMap = std::map<uint32_t, DDrDescVarA*>;

// A named bit field, or run of equal bit fields, of the raw EEPROM image of a
// module (128 words of 32 bits). Whether and where a variable is registered in
// its descriptor's map depends on its placement kind and on the interface and
// device type the descriptor is built for.
class DDrDescVarA
{
public:
    enum Type : int32_t
    {
        Fixed = 1,
        NoDevType2Or3 = 2,
        LongLoadOnly = 3,
        ShiftByLongLoad = 4,
    };

    // Words of the raw EEPROM image.
    static constexpr int32_t NbrRawWords = 128;

    DDrDescVarA() = default;
    DDrDescVarA(DDrDescVarMap& map, const char* name, int32_t nbBits, int32_t addressBase,
                int32_t addressFine, int32_t arraySize, Type type, bool goesReverse, MvIface iface,
                MvDevType devType);
    DDrDescVarA(const DDrDescVarA&) = delete;
    DDrDescVarA& operator=(const DDrDescVarA&) = delete;
    virtual ~DDrDescVarA() = default;

    virtual void Clear() = 0;
    virtual void GetFromRaw(const int32_t* image) = 0;
    virtual int32_t GetSizeOf() const = 0;
    virtual std::string& GetValAsString(int32_t index, std::string& text) const = 0;
    virtual void PutToRaw(int32_t* image) const = 0;
    // The bits of element i as stored (no reversal); an index outside the
    // value reads 0 and writes nothing.
    virtual uint32_t GetBits(int32_t index) const = 0;
    virtual void SetBits(int32_t index, uint32_t bits) = 0;

    const char* GetName() const { return m_name; }
    int32_t GetNbBits() const { return m_nbBits; }
    int32_t GetAddressBase() const { return m_addressBase; }
    int32_t GetAddressFine() const { return m_addressFine; }
    int32_t GetArraySize() const { return m_arraySize; }
    Type GetType() const { return m_type; }
    bool GetGoesReverse() const { return m_goesReverse; }

protected:
    // Position of element i: elements follow one another by nbBits and start a
    // new word when the next one would reach bit 32.
    struct Position
    {
        int32_t word;
        int32_t bit;
    };
    Position ElementPosition(int32_t index) const;

    uint32_t ReadField(const int32_t* image, Position position) const;
    void WriteField(int32_t* image, Position position, uint32_t bits) const;
    // Appends one element of the given size in bytes as "0x.." and two blanks.
    static void AppendHex(std::string& text, int32_t sizeOf, uint32_t bits);

private:
    const char* m_name = "Invalid";
    int32_t m_nbBits = 0;
    int32_t m_addressBase = 0;
    int32_t m_addressFine = 0;
    int32_t m_arraySize = 0;
    Type m_type = static_cast<Type>(0);
    bool m_goesReverse = false;
};
