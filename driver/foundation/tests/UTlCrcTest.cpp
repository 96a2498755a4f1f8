#include "UTlCrc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

uint32_t CrcOfText(const UTlCrc& crc, const std::string& text)
{
    return crc.Calculate(reinterpret_cast<const signed char*>(text.data()),
                         static_cast<unsigned>(text.size()));
}

} // namespace

TEST(UTlCrc, IsTheStandardCrc32)
{
    const UTlCrc crc;
    EXPECT_EQ(CrcOfText(crc, "123456789"), 0xCBF43926u);
    EXPECT_EQ(CrcOfText(crc, ""), 0u);
    EXPECT_EQ(crc.Calculate(static_cast<const signed char*>(nullptr), 0), 0u);
    EXPECT_EQ(CrcOfText(crc, "The quick brown fox jumps over the lazy dog"), 0x414FA339u);
    EXPECT_EQ(CrcOfText(crc, std::string(1, '\0')), 0xD202EF8Du);
    EXPECT_EQ(CrcOfText(crc, std::string(4, '\xFF')), 0xFFFFFFFFu);
}

TEST(UTlCrc, WordsAreHashedAsTheirBytesInMemoryOrder)
{
    const UTlCrc crc;
    const int32_t words[] = {0x34333231, 0x38373635};
    unsigned char bytes[sizeof words];
    std::memcpy(bytes, words, sizeof words);
    EXPECT_EQ(crc.Calculate(words, 2),
              crc.Calculate(reinterpret_cast<const signed char*>(bytes), sizeof bytes));
    if (bytes[0] == 0x31) {
        EXPECT_EQ(crc.Calculate(words, 2), CrcOfText(crc, "12345678"));
    }
    EXPECT_EQ(crc.Calculate(words, 0), 0u);
}
