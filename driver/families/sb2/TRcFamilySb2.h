#pragma once

#include <cstdint>

// The sync-bus-2 digitizer family as the layers below it meet it: what it
// enters in their tables. Whoever loads the library calls Register once,
// before any descriptor is decoded; an explicit call, so that no linker
// drops the family from a static library.
class TRcFamilySb2
{
public:
    // The model table's descriptor kind of the KX858 descriptor class.
    static constexpr int32_t DescKindKX858 = 6;
    // The model table's descriptor kind of the GLT9066 descriptor class.
    static constexpr int32_t DescKindGLT9066 = 7;
    // The board type of the KX858 descriptors.
    static constexpr int32_t BoardTypeKX858 = -2;
    // The board type of the GLT9066 descriptors.
    static constexpr int32_t BoardTypeGLT9066 = 1;
    // The model table's descriptor kind (and simulated family code) of the
    // GLT9006 descriptor class, and its board type.
    static constexpr int32_t DescKindGLT9006 = 1;
    static constexpr int32_t BoardTypeGLT9006 = 3;

    // The KX858 descriptor, board and instrument classes, the GLT9066
    // descriptor, board and instrument classes, the GLT9006 descriptor,
    // simulated board, board and instrument classes, and the board
    // configurations the sync-bus-2 and sync-bus-4 bases' chain detections
    // load.
    static void Register();
    // The GLT9066 board's readers, entered when the library loads; tests
    // of the board alone enter their own.
    static void RegisterReaders();

private:
    static void RegisterGLT9006();
};
