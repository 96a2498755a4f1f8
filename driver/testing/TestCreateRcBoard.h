#pragma once

#include "DDrStatus.h"

#include <cstddef>

class DDrBoard;
class DDrBoardList;
class DDrCalProgress;
class DDrDevice;
class DDrGeoMap;
class UTlIniFile;
class DDrInstrOptions;
class TRcBoard;
class UTlAttrList;
class UTlLogFile;

// Creates a board made by the factory as the single master of an
// instrument, adds its channels and initialises it, as an instrument does
// with its one board; nbrChannels receives how many channels it added. The
// status of the first step that failed, else the initialisation's.
DDrStatus TestCreateRcBoard(TRcBoard& board, UTlAttrList& list, UTlLogFile& log, DDrCalProgress& progress,
                            const DDrInstrOptions& options, size_t* nbrChannels);

// A simulated module of the model from the device layer and its board from
// the board factory, as the manager makes them; the status of the step
// that failed, the device and the board as far as they were made.
DDrStatus TestMakeRcBoard(const char* model, const UTlIniFile& ini, const DDrGeoMap& geoMap,
                          DDrBoardList& boards, DDrDevice*& device, DDrBoard*& board);
