#pragma once

#include <type_traits>

#include "DDrDescVarA.h"

// How a value of a descriptor variable turns into the bits of its field and
// back: signed values as their two's-complement pattern, bool as 1 or 0,
// enumerations through their 32-bit code.
template <typename T> struct DDrDescBits
{
    static uint32_t From(T value)
    {
        if constexpr (std::is_same_v<T, bool>) {
            return value ? 1u : 0u;
        } else if constexpr (std::is_enum_v<T>) {
            return static_cast<uint32_t>(static_cast<std::underlying_type_t<T>>(value));
        } else {
            return static_cast<uint32_t>(value);
        }
    }

    // A signed type as wide as the field reads its top bit as the sign.
    static T To(uint32_t bits)
    {
        if constexpr (std::is_same_v<T, bool>) {
            return bits != 0;
        } else if constexpr (std::is_enum_v<T>) {
            return static_cast<T>(static_cast<std::underlying_type_t<T>>(bits));
        } else {
            return static_cast<T>(bits);
        }
    }
};

// A scalar descriptor variable of value type T.
template <typename T> class DDrDescVar : public DDrDescVarA
{
public:
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4);

    DDrDescVar(DDrDescVarMap& map, const char* name, int32_t nbBits, int32_t addressBase, int32_t addressFine,
               Type type, MvIface iface, MvDevType devType)
        : DDrDescVarA(map, name, nbBits, addressBase, addressFine, 1, type, false, iface, devType)
    {}

    T Get() const { return m_value; }
    void Set(T value) { m_value = value; }

    void Clear() override { m_value = T{}; }
    void GetFromRaw(const int32_t* image) override
    {
        m_value = DDrDescBits<T>::To(ReadField(image, ElementPosition(0)));
    }
    void PutToRaw(int32_t* image) const override
    {
        WriteField(image, ElementPosition(0), DDrDescBits<T>::From(m_value));
    }
    uint32_t GetBits(int32_t index) const override { return index == 0 ? DDrDescBits<T>::From(m_value) : 0; }
    void SetBits(int32_t index, uint32_t bits) override
    {
        if (index == 0) {
            m_value = DDrDescBits<T>::To(bits);
        }
    }
    int32_t GetSizeOf() const override { return static_cast<int32_t>(sizeof(T)); }
    std::string& GetValAsString(int32_t, std::string& text) const override
    {
        AppendHex(text, GetSizeOf(), DDrDescBits<T>::From(m_value));
        return text;
    }

private:
    T m_value{};
};
