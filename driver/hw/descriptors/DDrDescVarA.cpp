#include "DDrDescVarA.h"

#include "UTlCrt.h"

DDrDescVarA::DDrDescVarA(DDrDescVarMap& map, const char* name, int32_t nbBits, int32_t addressBase,
                         int32_t addressFine, int32_t arraySize, Type type, bool goesReverse, MvIface iface,
                         MvDevType devType)
    : m_name(name), m_nbBits(nbBits), m_addressBase(addressBase), m_addressFine(addressFine),
      m_arraySize(arraySize), m_type(type), m_goesReverse(goesReverse)
{
    if (type == LongLoadOnly && iface != MvIfaceExtraLongLoad) {
        return;
    }
    if (type == NoDevType2Or3 &&
        (devType == MvDevTypeGeneratorG2 || devType == MvDevTypeDigitizerGeneratorG2)) {
        return;
    }
    if (type == ShiftByLongLoad && iface == MvIfaceExtraLongLoad) {
        m_addressBase += 5;
    }
    const uint32_t key = static_cast<uint32_t>(m_addressBase) * 32 + static_cast<uint32_t>(m_addressFine);
    map[key] = this;
}

DDrDescVarA::Position DDrDescVarA::ElementPosition(int32_t index) const
{
    Position position{m_addressBase, m_addressFine};
    for (int32_t element = 0; element < index; ++element) {
        position.bit += m_nbBits;
        if (position.bit >= 32) {
            ++position.word;
            position.bit = 0;
        }
    }
    return position;
}

namespace {

uint32_t DescFieldMask(int32_t nbBits)
{
    return nbBits >= 32 ? 0xFFFFFFFFu : (1u << nbBits) - 1u;
}

bool DescWordInImage(int32_t word)
{
    return word >= 0 && word < DDrDescVarA::NbrRawWords;
}

} // namespace

uint32_t DDrDescVarA::ReadField(const int32_t* image, Position position) const
{
    if (!DescWordInImage(position.word)) {
        return 0;
    }
    const uint32_t word = static_cast<uint32_t>(image[position.word]);
    return (word >> position.bit) & DescFieldMask(m_nbBits);
}

void DDrDescVarA::WriteField(int32_t* image, Position position, uint32_t bits) const
{
    if (!DescWordInImage(position.word)) {
        return;
    }
    const uint32_t mask = static_cast<uint32_t>(uint64_t{DescFieldMask(m_nbBits)} << position.bit);
    const uint32_t word = static_cast<uint32_t>(image[position.word]);
    const uint32_t field = static_cast<uint32_t>(uint64_t{bits} << position.bit) & mask;
    image[position.word] = static_cast<int32_t>((word & ~mask) | field);
}

void DDrDescVarA::AppendHex(std::string& text, int32_t sizeOf, uint32_t bits)
{
    char piece[32];
    int written = -1;
    if (sizeOf == 1) {
        written = UTlCrt::snprintf(piece, sizeof piece, "0x%.2x  ", bits & 0xFFu);
    } else if (sizeOf == 2) {
        written = UTlCrt::snprintf(piece, sizeof piece, "0x%.4x  ", bits & 0xFFFFu);
    } else {
        written = UTlCrt::snprintf(piece, sizeof piece, "0x%.8x  ", bits);
    }
    if (written > 0) {
        text += piece;
    }
}
