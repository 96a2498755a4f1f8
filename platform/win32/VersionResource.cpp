#include "VersionResource.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <strings.h>

namespace {

constexpr size_t headSize = 16;
constexpr size_t sizeOffset = 0;
constexpr size_t translationOffset = 4;
constexpr size_t hasTranslationOffset = 8;
constexpr size_t stringTableOffset = 12;
constexpr const char* translationKey = "Translation";
constexpr const char* translationQuery = "\\VarFileInfo\\Translation";
constexpr const char* stringQuery = "\\StringFileInfo\\";

void PutWord32(std::vector<uint8_t>& block, size_t offset, uint32_t value)
{
    for (size_t k = 0; k < 4; ++k) {
        block[offset + k] = static_cast<uint8_t>(value >> (8 * k));
    }
}

uint32_t Word32At(const uint8_t* block, size_t offset)
{
    uint32_t value = 0;
    for (size_t k = 0; k < 4; ++k) {
        value |= static_cast<uint32_t>(block[offset + k]) << (8 * k);
    }
    return value;
}

// Eight hexadecimal digits and nothing else.
bool ParseCode(const std::string& text, uint32_t& code)
{
    if (text.size() != 8) {
        return false;
    }
    code = 0;
    for (const char c : text) {
        const char lower = static_cast<char>(c | 0x20);
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (lower >= 'a' && lower <= 'f') {
            digit = static_cast<uint32_t>(lower - 'a' + 10);
        } else {
            return false;
        }
        code = code << 4 | digit;
    }
    return true;
}

bool ReadCompanion(const char* fileName, std::string& content)
{
    std::error_code error;
    if (fileName == nullptr || !std::filesystem::is_regular_file(fileName, error)) {
        return false;
    }
    const std::string companion = std::string(fileName) + VersionResource::CompanionSuffix;
    const auto size = std::filesystem::file_size(companion, error);
    if (error || size > VersionResource::MaxCompanionSize) {
        return false;
    }
    std::ifstream stream(companion, std::ios::binary);
    if (!stream.is_open()) {
        return false;
    }
    content.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    return true;
}

} // namespace

std::vector<uint8_t> VersionResource::BlockOf(const char* fileName)
{
    std::string content;
    if (!ReadCompanion(fileName, content)) {
        return {};
    }
    std::vector<uint8_t> block(headSize, 0);
    uint32_t stringTable = DefaultTranslation;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            end = content.size();
        }
        std::string line = content.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 0 || line.find('\0') != std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        uint32_t translation = 0;
        if (key == translationKey && ParseCode(value, translation)) {
            // The pair is stored as Windows stores it: language word, then
            // code-page word.
            block[translationOffset] = static_cast<uint8_t>(translation >> 16);
            block[translationOffset + 1] = static_cast<uint8_t>(translation >> 24);
            block[translationOffset + 2] = static_cast<uint8_t>(translation);
            block[translationOffset + 3] = static_cast<uint8_t>(translation >> 8);
            block[hasTranslationOffset] = 1;
            stringTable = translation;
            continue;
        }
        block.insert(block.end(), key.begin(), key.end());
        block.push_back(0);
        block.insert(block.end(), value.begin(), value.end());
        block.push_back(0);
    }
    block.push_back(0);
    PutWord32(block, sizeOffset, static_cast<uint32_t>(block.size()));
    PutWord32(block, stringTableOffset, stringTable);
    return block;
}

bool VersionResource::Query(const void* block, const char* subBlock, void** buffer, UINT* length)
{
    if (block == nullptr || subBlock == nullptr || buffer == nullptr || length == nullptr) {
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(block);
    const uint32_t size = Word32At(bytes, sizeOffset);
    if (strcasecmp(subBlock, translationQuery) == 0) {
        if (bytes[hasTranslationOffset] == 0) {
            return false;
        }
        *buffer = const_cast<uint8_t*>(bytes + translationOffset);
        *length = 4;
        return true;
    }
    const size_t prefixLength = std::strlen(stringQuery);
    if (strncasecmp(subBlock, stringQuery, prefixLength) != 0) {
        return false;
    }
    const std::string rest = subBlock + prefixLength;
    const size_t separator = rest.find('\\');
    uint32_t table = 0;
    if (separator == std::string::npos || !ParseCode(rest.substr(0, separator), table) ||
        table != Word32At(bytes, stringTableOffset)) {
        return false;
    }
    const std::string key = rest.substr(separator + 1);
    for (size_t offset = headSize; offset < size && bytes[offset] != 0;) {
        const char* entryKey = reinterpret_cast<const char*>(bytes + offset);
        const size_t keyLength = std::strlen(entryKey);
        const char* value = entryKey + keyLength + 1;
        const size_t valueLength = std::strlen(value);
        if (strcasecmp(entryKey, key.c_str()) == 0) {
            *buffer = const_cast<char*>(value);
            *length = static_cast<UINT>(valueLength + 1);
            return true;
        }
        offset += keyLength + valueLength + 2;
    }
    return false;
}
