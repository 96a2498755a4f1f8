#include "DDrCalLogName.h"

#include <cctype>

std::string DDrCalLogName(const std::string& serial)
{
    std::string safe = serial;
    for (char& c : safe) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) == 0 && c != '-' && c != '_') {
            c = '_';
        }
    }
    return "sn" + safe + "_cal.log";
}
