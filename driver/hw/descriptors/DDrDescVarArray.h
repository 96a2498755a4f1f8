#pragma once

#include <vector>

#include "DDrDescVar.h"

// A run of equal bit fields of the raw image holding arraySize elements of T;
// element i always sits at position i (a reversed string is the reader's
// business).
template <typename T> class DDrDescVarArray : public DDrDescVarA
{
public:
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4);

    DDrDescVarArray(DDrDescVarMap& map, const char* name, int32_t nbBits, int32_t addressBase,
                    int32_t addressFine, int32_t arraySize, Type type, bool goesReverse, MvIface iface,
                    MvDevType devType)
        : DDrDescVarA(map, name, nbBits, addressBase, addressFine, arraySize, type, goesReverse, iface,
                      devType),
          m_values(static_cast<std::size_t>(arraySize > 0 ? arraySize : 0))
    {}

    T Get(int32_t index) const { return InRange(index) ? m_values[Slot(index)] : T{}; }
    void Set(int32_t index, T value)
    {
        if (InRange(index)) {
            m_values[Slot(index)] = value;
        }
    }

    void Clear() override { m_values.assign(m_values.size(), T{}); }
    void GetFromRaw(const int32_t* image) override
    {
        for (int32_t index = 0; index < Size(); ++index) {
            m_values[Slot(index)] = DDrDescBits<T>::To(ReadField(image, ElementPosition(index)));
        }
    }
    void PutToRaw(int32_t* image) const override
    {
        for (int32_t index = 0; index < Size(); ++index) {
            WriteField(image, ElementPosition(index), DDrDescBits<T>::From(m_values[Slot(index)]));
        }
    }
    uint32_t GetBits(int32_t index) const override
    {
        return InRange(index) ? DDrDescBits<T>::From(m_values[Slot(index)]) : 0;
    }
    void SetBits(int32_t index, uint32_t bits) override
    {
        if (InRange(index)) {
            m_values[Slot(index)] = DDrDescBits<T>::To(bits);
        }
    }
    int32_t GetSizeOf() const override { return static_cast<int32_t>(sizeof(T)); }
    std::string& GetValAsString(int32_t index, std::string& text) const override
    {
        if (InRange(index)) {
            AppendHex(text, GetSizeOf(), DDrDescBits<T>::From(m_values[Slot(index)]));
        }
        return text;
    }

private:
    int32_t Size() const { return static_cast<int32_t>(m_values.size()); }
    bool InRange(int32_t index) const { return index >= 0 && index < Size(); }
    static std::size_t Slot(int32_t index) { return static_cast<std::size_t>(index); }

    std::vector<T> m_values;
};
