#include "IS_ServerBinaryName.h"

#include <dlfcn.h>
#include <link.h>

const char* IS_ServerBinaryName()
{
    Dl_info info{};
    link_map* binary = nullptr;
    if (dladdr1(reinterpret_cast<const void*>(&IS_ServerBinaryName), &info, reinterpret_cast<void**>(&binary),
                RTLD_DL_LINKMAP) == 0 ||
        binary == nullptr) {
        return nullptr;
    }
    return binary->l_name;
}
