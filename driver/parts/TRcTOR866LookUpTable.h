#pragma once

#include <array>
#include <cstdint>

// The 1024 words of a TOR866 chip's look-up memories: by default entry i is
// i moved up to the top of a 16-bit sample of nbrBits bits. The chip skips
// writing a table whose identifier it wrote last while the table says it is
// loaded.
class TRcTOR866LookUpTable
{
public:
    static constexpr int32_t NbrEntries = 1024;

    // A bit count outside 1 to 16 is taken as the nearest of them.
    TRcTOR866LookUpTable(int32_t id, int32_t nbrBits, bool byteOnly);

    int32_t GetId() const { return m_id; }
    void SetId(int32_t id) { m_id = id; }
    bool GetLoaded() const { return m_loaded; }
    void SetLoaded(bool loaded) { m_loaded = loaded; }
    const uint32_t* GetValues() const { return m_values.data(); }
    uint32_t* GetValues() { return m_values.data(); }

private:
    std::array<uint32_t, NbrEntries> m_values{};
    int32_t m_id;
    bool m_loaded = false;
};
