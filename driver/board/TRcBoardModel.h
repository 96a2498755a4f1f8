#pragma once

// The digitizer board base as the layers below it meet it: the simulated
// board of the families without one of their own, and the sync-bus-1 rule
// for a chain's master. Whoever loads the library calls Register once (a
// second call changes nothing); an explicit call, so that no linker drops
// it from a static library.
class TRcBoardModel
{
public:
    static void Register();
};
