#pragma once

/* The chip maker's JTAG kit as the program links it: a player of CPLD
 * programming files in the kit's own ".vme" format and a converter of
 * Serial Vector Format files into that format. The kit drives the JTAG
 * lines only through four functions that the program supplies. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Pin codes of writePort. */
#define JTAG_KIT_TDI 0x01
#define JTAG_KIT_TCK 0x02
#define JTAG_KIT_TMS 0x04
#define JTAG_KIT_ENABLE 0x08
#define JTAG_KIT_TRST 0x10
#define JTAG_KIT_TDO 0x40

/* Result codes of ispVM and svf2vme_main. */
#define JTAG_KIT_OK 0
#define JTAG_KIT_VERIFICATION_FAILED (-1)
#define JTAG_KIT_FILE_READ_ERROR (-2)
#define JTAG_KIT_VERSION_NOT_SUPPORTED (-3)
#define JTAG_KIT_FILE_INVALID (-4)
#define JTAG_KIT_CRC_ERROR (-6)
#define JTAG_KIT_FILE_NOT_FOUND (-8)

/* Supplied by the program. writePort drives every line named in `pins`
 * high (value non-zero) or low; readPort answers the level of TDO (non-zero
 * for high); Wait1us waits; Progress is called once for every byte the kit
 * reads from a file. */
void writePort(unsigned char pins, unsigned char value);
unsigned char readPort(void);
void Wait1us(int32_t microseconds);
void Progress(void);

/* Puts the lines in their idle levels before a play. */
void calibration(void);
/* Plays a file of the kit's format; 0, or a negative result code. */
signed char ispVM(const char* fileName);
/* svf2vme_main(5, {"", "-infile", svf, "-outfile", vme}): converts an SVF
 * file; 0, or a negative result code. Keeps no state between calls. */
int svf2vme_main(int argc, char** argv);

#ifdef __cplusplus
}
#endif
