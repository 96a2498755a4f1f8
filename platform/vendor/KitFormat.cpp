#include "KitFormat.h"

namespace jtagkit {

uint32_t Format::Crc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ ((crc & 1u) != 0 ? 0xEDB88320u : 0u);
        }
    }
    return ~crc;
}

void Writer::Word(uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        m_body.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void Writer::Bits(const std::vector<bool>& bits)
{
    const size_t first = m_body.size();
    m_body.resize(first + (bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i) {
        if (bits[i]) {
            m_body[first + i / 8] |= static_cast<uint8_t>(1u << (i % 8));
        }
    }
}

void Writer::Move(const std::vector<bool>& tms)
{
    uint32_t pattern = 0;
    for (size_t i = 0; i < tms.size(); ++i) {
        pattern |= static_cast<uint32_t>(tms[i]) << (31 - i);
    }
    Byte(static_cast<uint8_t>(tms.size()));
    Word(pattern);
}

std::vector<uint8_t> Writer::File() const
{
    std::vector<uint8_t> file(Format::Magic, Format::Magic + sizeof Format::Magic);
    const auto size = static_cast<uint32_t>(m_body.size());
    const uint32_t crc = Format::Crc32(m_body.data(), m_body.size());
    file.push_back(static_cast<uint8_t>(Format::Version >> 8));
    file.push_back(static_cast<uint8_t>(Format::Version));
    for (const uint32_t word : {size, crc}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            file.push_back(static_cast<uint8_t>(word >> shift));
        }
    }
    file.insert(file.end(), m_body.begin(), m_body.end());
    return file;
}

} // namespace jtagkit
