#include "SignatureAD973x.h"

#include <iomanip>
#include <locale>
#include <ostream>
#include <sstream>

std::ostream& operator<<(std::ostream& stream, const SignatureAD973x& signature)
{
    stream << '[' << std::hex << std::setfill('0');
    const uint32_t words[] = {signature.lvdsRise, signature.lvdsFall, signature.syncRise, signature.syncFall};
    for (size_t index = 0; index < std::size(words); ++index) {
        stream << (index == 0 ? "" : ",") << std::setw(8) << words[index];
    }
    return stream << ']' << std::dec << std::setfill(' ');
}

std::string string_of(const SignatureAD973x& signature)
{
    // The text goes into logs; a program's global locale must not group
    // the digits of its words.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << signature;
    return text.str();
}
