#pragma once

#include "DDrStatus.h"
#include "TRcCal.h"

#include <map>

// The parts of a board that carry calibration data, by identity in
// ascending order, at most one part per identity. The list never owns its
// parts: the board that creates them does.
class TRcCalPartList
{
public:
    // The byte that ends each part's block in a file.
    static constexpr unsigned char Separator = 0x0A;

    // A part whose identity is listed already is ignored: the first stays.
    void Add(TRcCal* part);
    // Removes the entry of the part's identity, whatever part it holds.
    void Remove(TRcCal* part);
    // Null when no part of that identity is listed.
    TRcCal* Get(const TRcCal::Id& id) const;
    void Clear() { m_parts.clear(); }

    // Each part's block in ascending identity order, framed by the part's
    // identity byte before it and the separator 0x0A after it. A part that
    // fails ends the writing after its separator.
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const;
    // Reads the blocks back in the same order: a file loads only into a list
    // of exactly the parts that wrote it; the first identity that differs
    // ends the load as a corrupted file.
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer) const;

    const std::map<TRcCal::Id, TRcCal*>& GetParts() const { return m_parts; }

private:
    std::map<TRcCal::Id, TRcCal*> m_parts;
};
