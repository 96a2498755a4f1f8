#include "DDrBoardList.h"
#include "UTlKeptTable.h"

#include <memory>
#include <typeinfo>
#include <mutex>

#include "DDrDesc.h"
#include "DDrDevice.h"
#include "DDrLog.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlFunc.h"

namespace {

std::map<int32_t, DDrBoardList::BoardFactory>& BoardFactories()
{
    // Never destroyed by exit (an unload deletes it): an open while the program ends reads it in another
    // thread after exit has run the destructors of statics.
    static std::map<int32_t, DDrBoardList::BoardFactory>& factories =
        UTlKeptTable::Make<std::map<int32_t, DDrBoardList::BoardFactory>>();
    return factories;
}

std::mutex& BoardFactoriesGuard()
{
    static std::mutex guard;
    return guard;
}

DDrBoardList::BoardFactory FindBoardFactory(int32_t boardType)
{
    std::lock_guard const lock(BoardFactoriesGuard());
    const auto entry = BoardFactories().find(boardType);
    return entry != BoardFactories().end() ? entry->second : nullptr;
}

} // namespace

DDrBoardList::BoardFactory DDrBoardList::RegisterBoardFactory(int32_t boardType, BoardFactory factory)
{
    std::lock_guard const lock(BoardFactoriesGuard());
    auto& factories = BoardFactories();
    const auto entry = factories.find(boardType);
    const BoardFactory previous = entry != factories.end() ? entry->second : nullptr;
    if (factory != nullptr) {
        factories[boardType] = factory;
    } else if (entry != factories.end()) {
        factories.erase(entry);
    }
    return previous;
}

DDrBoardList::~DDrBoardList() = default;

DDrStatus DDrBoardList::Create(DDrDevice& device, DDrInstrId& /*identifier*/, const UTlIniFile& iniFile,
                               const DDrGeoMap& geoMap, DDrBoard*& out)
{
    out = nullptr;
    const DDrDesc* const desc = device.GetDesc();
    const BoardFactory factory = desc != nullptr ? FindBoardFactory(desc->GetBoardType()) : nullptr;
    DDrStatus status;
    DDrBoard* board = nullptr;
    if (factory == nullptr) {
        status = MORVANE_ERROR_UNSUPPORTED_DEVICE;
    } else {
        // The board type comes from the module's EEPROM: a foreign or damaged
        // image can name the board of another family, whose class cannot take
        // this family's descriptor. That module is one this driver does not
        // support, not an exception thrown into the caller.
        try {
            board = factory(device, iniFile, geoMap);
        } catch (const std::bad_cast&) {
            status = MORVANE_ERROR_UNSUPPORTED_DEVICE;
        }
    }
    const uint32_t deviceNb = static_cast<uint32_t>(device.GetDeviceNb());
    if (status.GetSeverity() > 1) {
        DDrLogDDrManager("FAILED to create PHYSICAL instrument with deviceId: 0x%x (%s, sn%s), error '%s'\n",
                         deviceNb, desc != nullptr ? desc->GetIdentifier().c_str() : "",
                         desc != nullptr ? desc->GetSerial().c_str() : "", status.GetString().c_str());
        return status;
    }
    if (board == nullptr) {
        return MORVANE_ERROR_OUT_OF_MEMORY;
    }
    // The board is the list's once its entry is made; an entry that finds no
    // memory takes the board with it, and so does its log line, written
    // before the entry: once listed, the board goes out to the caller.
    std::unique_ptr<DDrBoard> made(board);
    DDrLogDDrManager("Created PHYSICAL instrument with deviceId: 0x%x (%s, sn%s)\n", deviceNb,
                     desc->GetIdentifier().c_str(), desc->GetSerial().c_str());
    const auto entry = m_boards.try_emplace(device.GetDeviceNb(), nullptr).first;
    delete entry->second;
    entry->second = made.release();
    ++m_count;
    out = board;
    return status;
}

void DDrBoardList::Destroy(DDrBoard* board)
{
    for (auto entry = m_boards.begin(); entry != m_boards.end(); ++entry) {
        if (entry->second == board) {
            DDrLogDDrManagerDestroyed("Destroyed PHYSICAL instrument with deviceId: 0x%x \n",
                                      static_cast<uint32_t>(entry->first));
            delete board;
            m_boards.erase(entry);
            --m_count;
            return;
        }
    }
}

void DDrBoardList::DestroyAll()
{
    while (!m_boards.empty()) {
        Destroy(m_boards.begin()->second);
    }
}

int32_t DDrBoardList::GetSize() const
{
    return UTlFunc::Clip_size_tTos32(m_boards.size());
}

DDrBoard* DDrBoardList::GetInstrAtPos(int32_t position) const
{
    if (position < 0 || position >= GetSize()) {
        return nullptr;
    }
    return std::next(m_boards.begin(), position)->second;
}

void DDrBoardList::GetInstrByResourceName(const std::string& name, DDrBoards& out) const
{
    out.clear();
    for (const auto& [deviceNb, board] : m_boards) {
        if (board->GetStatus() == DDrBoard::InUse &&
            board->GetDevice().GetResourceName().compare(0, 50, name, 0, 50) == 0) {
            out.push_back(board);
            return;
        }
    }
}
