#include "GEnSimBoard.h"

#include "GEnDesc.h"

GEnSimBoard::GEnSimBoard(DDrLogFile& logFile, const DDrModel& model, const DDrSimOptions& options,
                         const UTlIniFile& iniFile)
    : TRcSimBoardKXxxx(logFile, model, options, iniFile)
{}

GEnSimBoard::~GEnSimBoard() = default;

std::unique_ptr<DDrDeviceSim> GEnSimBoard::Make(DDrLogFile& logFile, const DDrModel& model,
                                                const DDrSimOptions& options, const UTlIniFile& iniFile)
{
    auto board = std::make_unique<GEnSimBoard>(logFile, model, options, iniFile);
    if (dynamic_cast<const GEnDesc*>(board->GetTRcDesc()) == nullptr) {
        return nullptr;
    }
    return board;
}
