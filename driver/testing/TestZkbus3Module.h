#pragma once

#include "TestRcBoard.h"
#include "TestZkbus3Board.h"

// A simulated module whose descriptor the test builds (by default a
// digitizer on the automatic sync bus) with a sync-bus-3 test board on it,
// not created: whoever drives it creates it. Modules made one after the
// other under the simulation's sync bus ("ZKBUSSIM") sit side by side, each
// at the left of the one made before.
class TestZkbus3Module : private TestRcModule
{
public:
    explicit TestZkbus3Module(const DDrSimOptions& options = DDrSimOptions(),
                              const Build& build = SyncBusBuild);

    static void SyncBusBuild(TRcDesc& desc);

    TestSimBoard& GetSimBoard() { return *m_simBoard; }
    UTlAttrList& GetList() { return m_list; }
    UTlLogFile& GetLog() { return m_log; }
    DDrCalProgress& GetProgress() { return m_calProgress; }
    // Creates the board as a single master.
    DDrStatus Create();

    TestZkbus3Board board;
};
