/* A host whose own functions share names with functions the driver exports
 * for board-level code: the driver's calls must stay with its own, whatever
 * the host defines. The host's read below reads another bus altogether. */
#include "MvVisaTypes.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

ViInt32 glt9066_read_temperature(void* regs, ViInt32 sensor, ViInt32* temperature);

static int host_reads = 0;

/* The host's own bus, built as a host's functions are, visible to the
 * dynamic linker. */
#define HOST_FUNCTION __attribute__((visibility("default")))

HOST_FUNCTION ViUInt32 io_vme_read32(const void* address);
HOST_FUNCTION ViUInt32 io_vme_read32(const void* address)
{
    (void)address;
    ++host_reads;
    return 0xFFFFFFFFu;
}

HOST_FUNCTION void io_vme_write32(void* address, ViUInt32 value);
HOST_FUNCTION void io_vme_write32(void* address, ViUInt32 value)
{
    (void)address;
    (void)value;
    ++host_reads;
}

int main(void)
{
    /* A module's register window as plain memory: sensor 1 at 0xB60 reads
     * 400 in bits 16 to 28, 25 degrees. */
    static uint32_t window[0x1000 / 4];
    memset(window, 0, sizeof window);
    window[0xB60 / 4] = 400u << 16;
    ViInt32 temperature = 0;
    const ViInt32 result = glt9066_read_temperature(window, 1, &temperature);
    if (result != 0 || temperature != 25 || host_reads != 0) {
        fprintf(stderr,
                "the driver read %d degrees (status %d) and called the host's bus functions %d times\n",
                (int)temperature, (int)result, host_reads);
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
