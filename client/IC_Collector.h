#pragma once

#include "MV_StatusCollector.h"

// The status collector of the client library, "IC_Collector": the client
// options attach to it and make it write the client log. One per process,
// from the first instance() to destroy().
class IC_Collector : public MV_StatusCollector
{
    Q_OBJECT

public:
    // Throws Z_Exception "IC_Collector instantiation failed." (0x800A5005)
    // when no collector can be made.
    static IC_Collector* instance();
    static void destroy();
    // Whether the collector exists, without making it.
    static bool exists() { return s_collector != nullptr; }

    ~IC_Collector() override;

private:
    IC_Collector();

    static IC_Collector* s_collector;
};
