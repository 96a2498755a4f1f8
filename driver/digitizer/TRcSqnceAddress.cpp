#include "TRcSqnceAddress.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "DDrStatus.h"
#include "MvStatusCodes.h"

DDrStatus TRcSqnceAddress::Reserve(int32_t segments)
{
    if (segments <= m_capacity) {
        return DDrStatus();
    }
    Release();
    try {
        const auto count = static_cast<size_t>(segments);
        m_startIndices.resize(count);
        m_horPos.resize(count);
        m_timeStampsLo.resize(count);
        m_timeStampsHi.resize(count);
    } catch (const std::bad_alloc&) {
        Release();
        return MORVANE_ERROR_OUT_OF_MEMORY;
    } catch (const std::length_error&) {
        Release();
        return MORVANE_ERROR_OUT_OF_MEMORY;
    }
    m_capacity = segments;
    return DDrStatus();
}

void TRcSqnceAddress::Clear(int32_t segments)
{
    const auto count = static_cast<size_t>(std::clamp(segments, 0, m_capacity));
    std::fill_n(m_startIndices.begin(), count, 0);
    std::fill_n(m_horPos.begin(), count, 0.0);
    std::fill_n(m_timeStampsLo.begin(), count, 0U);
    std::fill_n(m_timeStampsHi.begin(), count, 0U);
}

void TRcSqnceAddress::Release()
{
    m_valid = false;
    m_capacity = 0;
    m_startIndices = {};
    m_horPos = {};
    m_timeStampsLo = {};
    m_timeStampsHi = {};
}
