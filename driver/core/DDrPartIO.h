#pragma once

#include <cstdint>

class DDrLogicDevId;

// One device I/O request handed to a part; it lives on the stack of the
// operation that builds it and refers to the caller's arrays.
class DDrPartIO
{
public:
    enum Array : int32_t
    {
        First = 0,
        Second = 1
    };

    DDrPartIO(const DDrLogicDevId& device, int32_t registerId, int32_t count, int32_t* data,
              int32_t readWrite, int32_t modifier);
    DDrPartIO(const DDrLogicDevId& device, int32_t registerId, int32_t count, int32_t* data, int32_t* data2,
              int32_t readWrite, int32_t modifier);
    DDrPartIO(const DDrPartIO&) = delete;
    DDrPartIO& operator=(const DDrPartIO&) = delete;
    virtual ~DDrPartIO();

    // Null for an index the request holds no array for.
    int32_t* Get(const Array& index) const;

    const DDrLogicDevId& GetLogicDevice() const { return m_device; }
    int32_t GetRegisterId() const { return m_registerId; }
    int32_t GetCount() const { return m_count; }
    int32_t GetNbrArrays() const { return m_nbrArrays; }
    int32_t GetReadWrite() const { return m_readWrite; }
    int32_t GetModifier() const { return m_modifier; }

private:
    const DDrLogicDevId& m_device;
    int32_t m_registerId;
    int32_t m_count;
    int32_t m_nbrArrays;
    int32_t* m_data;
    int32_t* m_data2 = nullptr;
    int32_t m_readWrite;
    int32_t m_modifier;
};
