#include "DDrLogRoute.h"

#include <atomic>

namespace {

std::atomic<const DDrLogRoute::Writers*> s_logWriters{nullptr};

} // namespace

void DDrLogRoute::Install(const Writers* writers)
{
    s_logWriters.store(writers, std::memory_order_release);
}

bool DDrLogRoute::IsApiCallLogEnabled()
{
    const Writers* writers = s_logWriters.load(std::memory_order_acquire);
    return writers != nullptr && writers->isApiCallLogEnabled();
}

void DDrLogRoute::Api(int32_t number, const char* format, ...)
{
    const Writers* writers = s_logWriters.load(std::memory_order_acquire);
    if (writers == nullptr) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    writers->api(number, format, arguments);
    va_end(arguments);
}

void DDrLogRoute::Manager(const char* format, ...)
{
    const Writers* writers = s_logWriters.load(std::memory_order_acquire);
    if (writers == nullptr) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    writers->manager(format, arguments);
    va_end(arguments);
}
