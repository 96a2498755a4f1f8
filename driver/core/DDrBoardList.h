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
    using BoardFactory = DDrBoard* (*)(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);

    // Enters the board class of a board type (none removes it) and returns the
    // one it replaces.
    static BoardFactory RegisterBoardFactory(int32_t boardType, BoardFactory factory);

    DDrBoardList() = default;
    DDrBoardList(const DDrBoardList&) = delete;
    DDrBoardList& operator=(const DDrBoardList&) = delete;
    ~DDrBoardList();

    DDrStatus Create(DDrDevice& device, DDrInstrId& identifier, const UTlIniFile& iniFile,
                     const DDrGeoMap& geoMap, DDrBoard*& out);
    void Destroy(DDrBoard* board);
    void DestroyAll();
    DDrBoard* GetInstrAtPos(int32_t position) const;
    void GetInstrByResourceName(const std::string& name, DDrBoards& out) const;
    int32_t GetSize() const;
    int32_t GetCount() const { return m_count; }
    const std::map<int32_t, DDrBoard*>& GetBoards() const { return m_boards; }

private:
    std::map<int32_t, DDrBoard*> m_boards;
    int32_t m_count = 0;
};
