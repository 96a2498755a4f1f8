#include "IS_StrStr.h"

#include <cstring>

const char* IS_StrStr(const char* text, const char* pattern)
{
    if (text == nullptr || pattern == nullptr) {
        return nullptr;
    }
    return std::strstr(text, pattern);
}
