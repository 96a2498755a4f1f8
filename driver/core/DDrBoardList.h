#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "DDrBoard.h"

class DDrDevice;
class DDrGeoMap;
class DDrInstrId;
class DDrStatus;
class UTlIniFile;

// The manager's boards, keyed by device number, with the factory that makes
// the board of the module's family. Families enter their board classes in the
// factory table by board type.
class DDrBoardList
{
public:
    using BoardFactory = DDrBoard* (*)(DDrDevice& device, UTlIniFile const& iniFile, DDrGeoMap const& geoMap);

    // Enters the board class of a board type (none removes it) and returns the
    // one it replaces.
    static BoardFactory RegisterBoardFactory(int32_t boardType, BoardFactory factory);

    DDrBoardList() = default;
    DDrBoardList(DDrBoardList const&) = delete;
    DDrBoardList& operator=(DDrBoardList const&) = delete;
    ~DDrBoardList();

    DDrStatus Create(DDrDevice& device, DDrInstrId& identifier, UTlIniFile const& iniFile,
                     DDrGeoMap const& geoMap, DDrBoard*& out);
    void Destroy(DDrBoard* board);
    void DestroyAll();
    DDrBoard* GetInstrAtPos(int32_t position) const;
    void GetInstrByResourceName(std::string const& name, DDrBoards& out) const;
    int32_t GetSize() const;
    int32_t GetCount() const { return m_count; }
    std::map<int32_t, DDrBoard*> const& GetBoards() const { return m_boards; }

private:
    std::map<int32_t, DDrBoard*> m_boards;
    int32_t m_count = 0;
};
