#pragma once

// The sync-bus-1 digitizer and averager family as the layers below it meet
// it: what it enters in their hooks and tables. Whoever loads the library
// calls Register once, before any descriptor is decoded; an explicit call,
// so that no linker drops the family from a static library.
class TRcFamilySb1
{
public:
    static void Register();
};
