#include "DDrPartIO.h"

DDrPartIO::DDrPartIO(const DDrLogicDevId& device, int32_t registerId, int32_t count, int32_t* data,
                     int32_t readWrite, int32_t modifier)
    : m_device(device), m_registerId(registerId), m_count(count), m_nbrArrays(1), m_data(data),
      m_readWrite(readWrite), m_modifier(modifier)
{}

DDrPartIO::DDrPartIO(const DDrLogicDevId& device, int32_t registerId, int32_t count, int32_t* data,
                     int32_t* data2, int32_t readWrite, int32_t modifier)
    : m_device(device), m_registerId(registerId), m_count(count), m_nbrArrays(2), m_data(data),
      m_data2(data2), m_readWrite(readWrite), m_modifier(modifier)
{}

DDrPartIO::~DDrPartIO() = default;

int32_t* DDrPartIO::Get(const Array& index) const
{
    if (index == First) {
        return m_data;
    }
    return index == Second && m_nbrArrays == 2 ? m_data2 : nullptr;
}
