#include "KitPlayer.h"

#include "JtagKit.h"
#include "KitFormat.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace jtagkit {

namespace {

uint32_t BigEndian(const uint8_t* bytes)
{
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
}

size_t FieldBytes(uint32_t bits)
{
    return (static_cast<size_t>(bits) + 7) / 8;
}

} // namespace

int Player::Play(const char* fileName)
{
    const int loaded = Load(fileName);
    if (loaded != JTAG_KIT_OK) {
        return loaded;
    }
    const int checked = Check();
    return checked != JTAG_KIT_OK ? checked : Run();
}

int Player::Load(const char* fileName)
{
    if (fileName == nullptr) {
        return JTAG_KIT_FILE_READ_ERROR;
    }
    std::FILE* file = std::fopen(fileName, "rb");
    if (file == nullptr) {
        return errno == ENOENT ? JTAG_KIT_FILE_NOT_FOUND : JTAG_KIT_FILE_READ_ERROR;
    }
    uint8_t header[Format::HeaderBytes];
    const size_t headerRead = std::fread(header, 1, sizeof header, file);
    for (size_t i = 0; i < headerRead; ++i) {
        Progress();
    }
    int result = JTAG_KIT_OK;
    if (headerRead < sizeof header || std::memcmp(header, Format::Magic, sizeof Format::Magic) != 0 ||
        ((header[6] << 8) | header[7]) != Format::Version) {
        result = JTAG_KIT_VERSION_NOT_SUPPORTED;
    } else if (BigEndian(header + 8) > Format::MaxBodyBytes) {
        result = JTAG_KIT_FILE_INVALID;
    } else {
        m_body.resize(BigEndian(header + 8));
        const size_t bodyRead = std::fread(m_body.data(), 1, m_body.size(), file);
        for (size_t i = 0; i < bodyRead; ++i) {
            Progress();
        }
        if (bodyRead != m_body.size() || std::fgetc(file) != EOF) {
            result = JTAG_KIT_FILE_INVALID;
        } else if (Format::Crc32(m_body.data(), m_body.size()) != BigEndian(header + 12)) {
            result = JTAG_KIT_CRC_ERROR;
        }
    }
    std::fclose(file);
    return result;
}

uint32_t Player::Word(size_t at) const
{
    return BigEndian(m_body.data() + at);
}

// Walks the records without playing them: every operand lies inside the
// body and the body ends with End.
int Player::Check() const
{
    size_t at = 0;
    const auto fits = [this, &at](size_t bytes) { return m_body.size() - at >= bytes; };
    while (at < m_body.size()) {
        const uint8_t opcode = m_body[at++];
        switch (opcode) {
        case Format::End:
            return at == m_body.size() ? JTAG_KIT_OK : JTAG_KIT_FILE_INVALID;
        case Format::Scan: {
            if (!fits(5) || Word(at + 1) > Format::MaxScanBits) {
                return JTAG_KIT_FILE_INVALID;
            }
            const uint8_t flags = m_body[at];
            const size_t fields = 1 + ((flags & Format::Compare) != 0) + ((flags & Format::MaskGiven) != 0);
            const size_t bytes = 5 + fields * FieldBytes(Word(at + 1));
            if (!fits(bytes + 5) || m_body[at + bytes] > Format::MaxMovePulses) {
                return JTAG_KIT_FILE_INVALID;
            }
            at += bytes + 5;
            break;
        }
        case Format::Move:
            if (!fits(5) || m_body[at] > Format::MaxMovePulses) {
                return JTAG_KIT_FILE_INVALID;
            }
            at += 5;
            break;
        case Format::Clocks:
        case Format::Wait:
            if (!fits(4) || (opcode == Format::Clocks && Word(at) > Format::MaxClocks)) {
                return JTAG_KIT_FILE_INVALID;
            }
            at += 4;
            break;
        case Format::Trst:
            if (!fits(1)) {
                return JTAG_KIT_FILE_INVALID;
            }
            at += 1;
            break;
        default:
            return JTAG_KIT_FILE_INVALID;
        }
    }
    return JTAG_KIT_FILE_INVALID;
}

void Player::Set(unsigned char pin, bool level)
{
    const bool current = (m_levels & pin) != 0;
    if (current != level) {
        writePort(pin, level ? 1 : 0);
        m_levels = static_cast<unsigned char>(level ? m_levels | pin : m_levels & ~pin);
    }
}

void Player::Pulse()
{
    writePort(JTAG_KIT_TCK, 1);
    writePort(JTAG_KIT_TCK, 0);
}

bool Player::Bit(const uint8_t* field, uint32_t index)
{
    return ((field[index / 8] >> (index % 8)) & 1) != 0;
}

void Player::Move(size_t& at)
{
    const uint8_t pulses = m_body[at];
    const uint32_t pattern = Word(at + 1);
    at += 5;
    for (uint8_t i = 0; i < pulses; ++i) {
        Set(JTAG_KIT_TMS, ((pattern >> (31 - i)) & 1) != 0);
        Pulse();
    }
}

// False when a compared bit differed.
bool Player::ScanRecord(size_t& at)
{
    const uint8_t flags = m_body[at];
    const uint32_t bits = Word(at + 1);
    const uint8_t* tdi = m_body.data() + at + 5;
    const bool compare = (flags & Format::Compare) != 0;
    const uint8_t* tdo = compare ? tdi + FieldBytes(bits) : nullptr;
    const uint8_t* mask =
        (flags & Format::MaskGiven) != 0 ? tdi + (compare ? 2 : 1) * FieldBytes(bits) : nullptr;
    bool passed = true;
    for (uint32_t i = 0; i < bits; ++i) {
        Set(JTAG_KIT_TDI, Bit(tdi, i));
        Set(JTAG_KIT_TMS, i + 1 == bits);
        if (compare && (mask == nullptr || Bit(mask, i)) && (readPort() != 0) != Bit(tdo, i)) {
            passed = false;
        }
        Pulse();
    }
    at = static_cast<size_t>((mask != nullptr ? mask : (tdo != nullptr ? tdo : tdi)) - m_body.data()) +
         FieldBytes(bits);
    Move(at);
    return passed;
}

int Player::Run()
{
    size_t at = 0;
    while (true) {
        const uint8_t opcode = m_body[at++];
        switch (opcode) {
        case Format::Scan:
            if (!ScanRecord(at)) {
                return JTAG_KIT_VERIFICATION_FAILED;
            }
            break;
        case Format::Move:
            Move(at);
            break;
        case Format::Clocks:
            for (uint32_t count = Word(at); count > 0; --count) {
                Pulse();
            }
            at += 4;
            break;
        case Format::Wait:
            Wait1us(static_cast<int32_t>(Word(at) & 0x7FFFFFFF));
            at += 4;
            break;
        case Format::Trst:
            Set(JTAG_KIT_TRST, m_body[at] != 0);
            at += 1;
            break;
        default:
            return JTAG_KIT_OK;
        }
    }
}

} // namespace jtagkit
