#pragma once

#include <cstdarg>
#include <cstdint>

// The road from the foundations to the driver log. The log belongs to the
// device layer, which the foundations must not depend on; the device layer
// installs its writers here when it is loaded; they build its singleton
// when needed, as its category functions do. Without them the foundations'
// lines go nowhere.
class DDrLogRoute
{
public:
    struct Writers
    {
        bool (*isApiCallLogEnabled)();
        void (*api)(int32_t number, const char* format, va_list arguments);
        void (*manager)(const char* format, va_list arguments);
    };

    // The writers must outlive every later call; null removes them.
    static void Install(const Writers* writers);

    static bool IsApiCallLogEnabled();
    static void Api(int32_t number, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void Manager(const char* format, ...) __attribute__((format(printf, 1, 2)));
};
