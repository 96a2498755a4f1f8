#include "TestCreateRcBoard.h"

#include "DDrBoardList.h"
#include "DDrIOInterface.h"
#include "DDrInstrId.h"
#include "DDrInstrOptions.h"
#include "DDrModelList.h"
#include "DDrSimOptions.h"
#include "TRcBoard.h"

DDrStatus TestCreateRcBoard(TRcBoard& board, UTlAttrList& list, UTlLogFile& log, DDrCalProgress& progress,
                            const DDrInstrOptions& options, size_t* nbrChannels)
{
    // A single module's first channel and first trigger input, as its
    // instrument numbers them.
    const DDrStatus status = board.Create(list, log, progress, DDrBoard::RoleSingleMaster, 0, {}, 1, -1);
    if (status.GetSeverity() > 1) {
        return status;
    }
    TRcBoard::ChannelsByNumber byNumber;
    TRcBoard::ChannelsByName byName;
    TRcBoard::BoardsByNumber boardOfNumber;
    board.AddChannels(byNumber, byName, boardOfNumber);
    if (nbrChannels != nullptr) {
        *nbrChannels = byNumber.size();
    }
    return board.Init(options, true);
}

DDrStatus TestMakeRcBoard(const char* model, const UTlIniFile& ini, const DDrGeoMap& geoMap,
                          DDrBoardList& boards, DDrDevice*& device, DDrBoard*& board)
{
    device = nullptr;
    board = nullptr;
    const DDrStatus status = DDrIOInterface::Get()->new_DDrDeviceSim(DDrModelList::GetModelFromName(model),
                                                                     DDrSimOptions(), ini, device);
    if (status.GetSeverity() > 1 || device == nullptr) {
        return status;
    }
    DDrInstrId identifier;
    return boards.Create(*device, identifier, ini, geoMap, board);
}
