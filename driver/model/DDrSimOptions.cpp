#include "DDrSimOptions.h"

#include <cctype>
#include <cstring>
#include <string>
#include <utility>

#include "DDrModelList.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "Z_CLocaleScope.h"

namespace {

// The option text is decoded from a bounded work copy; a longer text is cut
// there, the copy staying terminated.
constexpr std::size_t SimOptionsWorkSize = 512;

struct SimKeyword
{
    const char* keyword;
    bool yf383Crate;
    bool noConnect;
    bool notContiguous;
};

// Longest first: a word matches the first keyword it begins with.
constexpr SimKeyword SimKeywords[] = {
    {"ZKBUSSIMYF383", true, false, false},
    {"ZKBUSSIMNOCONNECT", false, true, false},
    {"ZKBUSSIMNOTCONTIGUOUS", false, false, true},
    {"ZKBUSSIM", false, false, false},
};

} // namespace

void DDrSimOptions::Copy(const DDrSimOptions& other)
{
    *this = other;
}

void DDrSimOptions::Clear()
{
    *this = DDrSimOptions();
}

DDrStatus DDrSimOptions::DecodeSimulatedOptionsString(const char* text)
{
    // Decoded aside: the manager's options must not be left cleared or half
    // decoded by a call that answers out of memory.
    DDrSimOptions decoded;
    const DDrStatus result = decoded.DecodeWords(text);
    *this = std::move(decoded);
    return result;
}

DDrStatus DDrSimOptions::DecodeWords(const char* text)
{
    DDrStatus result(VI_SUCCESS);
    if (text == nullptr) {
        return result;
    }
    std::string work(text, strnlen(text, SimOptionsWorkSize - 1));
    // A line may end with a carriage return, alone or before its line feed:
    // left in a word, it makes the option name before it unknown.
    const char* const separators = " ,\t\r\n";
    // A word the cut goes through is not the name written: "M8M_" cut to
    // "M8M", or "ZKBUSSIMNOCONNECT" to "ZKBUSSIM", would name another option
    // or keyword. It is left out and counted as unknown.
    const char next = text[work.size()];
    if (next != '\0' && std::strchr(separators, next) == nullptr &&
        std::strchr(separators, work.back()) == nullptr) {
        const std::size_t last = work.find_last_of(separators);
        work.erase(last == std::string::npos ? 0 : last);
        result = DDrStatus(MORVANE_WARN_SIMOPTION_STRING_UNKNOWN);
    }
    std::size_t start = work.find_first_not_of(separators);
    while (start != std::string::npos) {
        std::size_t const end = work.find_first_of(separators, start);
        std::string const word = work.substr(start, end == std::string::npos ? end : end - start);
        if (!DecodeKeyword(word)) {
            const MvModelOption& option = DDrModelList::GetOption(word.c_str());
            if (option.id != 0) {
                m_options.insert(option.id);
            } else {
                result = DDrStatus(MORVANE_WARN_SIMOPTION_STRING_UNKNOWN);
            }
        }
        start = end == std::string::npos ? end : work.find_first_not_of(separators, end);
    }
    return result;
}

// Keywords match in any case, byte by byte with the C library's case
// conversion in the C locale (a Turkish one keeps the 'i' of "ZkbusSim" in
// lower case); option names do not.
bool DDrSimOptions::DecodeKeyword(const std::string& word)
{
    const Z_CLocaleScope cLocale;
    std::string upper = word;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    for (const SimKeyword& keyword : SimKeywords) {
        if (upper.compare(0, std::strlen(keyword.keyword), keyword.keyword) == 0) {
            m_zkbusSim = true;
            m_yf383Crate = m_yf383Crate || keyword.yf383Crate;
            m_noConnect = m_noConnect || keyword.noConnect;
            m_notContiguous = m_notContiguous || keyword.notContiguous;
            return true;
        }
    }
    return false;
}
