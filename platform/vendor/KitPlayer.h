#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace jtagkit {

// Plays one file of the kit's format through the program's line functions.
// The whole file is checked (header, size, CRC, every record) before a line
// moves; a scan whose compared TDO differs ends the play after its exit
// move with the verification result.
class Player
{
public:
    // 0, or a negative result code of JtagKit.h.
    int Play(const char* fileName);

private:
    int Load(const char* fileName);
    int Check() const;
    int Run();
    bool ScanRecord(size_t& at);
    void Move(size_t& at);
    void Set(unsigned char pin, bool level);
    void Pulse();
    uint32_t Word(size_t at) const;
    static bool Bit(const uint8_t* field, uint32_t index);

    std::vector<uint8_t> m_body;
    unsigned char m_levels = 0;
};

} // namespace jtagkit
