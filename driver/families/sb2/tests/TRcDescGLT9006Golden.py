# The EEPROM image of the GLT9006 descriptor test (TRcDescGLT9006Test.cpp),
# laid out field by field with struct and its CRC-32 taken with zlib: run
# with any Python 3 and paste its output into the test's image table.
import struct, zlib

words = [0] * 128
def put(word, bit, width, value):
    mask = (1 << width) - 1
    words[word] = (words[word] & ~(mask << bit)) | ((value & mask) << bit)

put(0, 0, 16, 0x4D56)                       # vendorID (the maker's)
put(0, 16, 16, 0)                           # deviceID
for i, c in enumerate(b"R3650E668\0\0\0"):  # ident, 12 characters
    put(17 + i // 4, 8 * (i % 4), 8, c)
put(21, 0, 32, 4242)                        # serNo
put(22, 0, 16, 1)                           # devType
put(22, 16, 16, 6)                          # comVersn
put(23, 0, 16, 0x0123)                      # cpldVersn
put(23, 16, 4, 7)                           # iFaceType
for i in range(16):                         # reserved zone, stored entry i
    put(24 + i // 2, 16 * (i % 2), 16, 0x1000 + i)
put(32, 0, 16, 3)                           # trcVersn
put(33, 0, 8, (-2) & 0xFF)                  # nbrDigChan, signed
for n in (0, 21, 92, 93, 255):              # options
    put(34 + n // 32, n % 32, 1, 1)
for m in (0, 7, 31):                        # mode
    put(42, m, 1, 1)
put(43, 8, 8, 12)                           # nbrBits
put(43, 16, 8, 2)                           # nADCsCh
put(43, 24, 8, 4)                           # nADCsPhys
put(44, 0, 10, 4); put(44, 10, 6, 9)        # maxFrqm, maxFrqe
put(44, 16, 10, 1); put(44, 26, 6, 2)       # minFrqm, minFrqe
put(87, 0, 8, 4); put(87, 8, 8, 17); put(87, 16, 8, 0)  # drvrMaj, drvrMin, drvrRel
for i, c in enumerate(b"AB12CD"):           # serBeg, 6 characters
    put(98 + i // 4, 8 * (i % 4), 8, c)
put(100, 16, 8, 85)                         # modelId
image = struct.pack("<127I", *words[:127])
words[127] = zlib.crc32(image) & 0xFFFFFFFF
for row in range(0, 128, 6):
    print("    " + " ".join("0x%08X," % w for w in words[row:row + 6]))
