// The exported board functions: each is the call frame around one operation
// of the board classes.
#include "MvVmeBoards.h"

#include "DDrFrt1066.h"
#include "DDrFrt9566.h"
#include "DDrFrtText.h"
#include "DDrGltBringUp.h"
#include "DDrGltDdr2.h"
#include "DDrGltEeprom.h"
#include "DDrGltFlash.h"
#include "DDrGltSelfTest.h"
#include "DDrGltWindow.h"
#include "MvStatusCodes.h"

#include <cstdarg>
#include <new>

namespace {

DDrGltFlash Flash(void* regs)
{
    return DDrGltFlash(DDrGltWindow(regs));
}
DDrGltEeprom Eeprom(void* regs)
{
    return DDrGltEeprom(DDrGltWindow(regs));
}
DDrGltDdr2 Ddr2(void* regs)
{
    return DDrGltDdr2(DDrGltWindow(regs));
}
DDrGltBringUp BringUp(void* regs)
{
    return DDrGltBringUp(DDrGltWindow(regs));
}
DDrGltSelfTest SelfTest(void* regs)
{
    return DDrGltSelfTest(DDrGltWindow(regs));
}
DDrFrt1066 Frt1066(void* regs)
{
    return DDrFrt1066(DDrGltWindow(regs));
}
DDrFrt1066 Frt9566Carrier(void* regs)
{
    return DDrFrt1066(DDrGltWindow(regs), DDrFrt1066::Model::Frt9566);
}
DDrFrt9566 Frt9566(void* regs)
{
    return DDrFrt9566(DDrGltWindow(regs));
}
DDrFrtText Text1066(void* regs)
{
    return DDrFrtText(DDrGltWindow(regs), DDrFrtText::Model::Frt1066);
}
DDrFrtText Text9566(void* regs)
{
    return DDrFrtText(DDrGltWindow(regs), DDrFrtText::Model::Frt9566);
}
const uint8_t* Bytes(const void* data)
{
    return static_cast<const uint8_t*>(data);
}

// The self-tests and readouts keep their patterns, buffers and check texts
// in memory the process may not have; a C caller cannot catch, so a call
// that finds none answers so.
template <typename Call> ViInt32 AnsweringOutOfMemory(const Call& call)
{
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return MORVANE_ERROR_OUT_OF_MEMORY;
    }
}

} // namespace

ViInt32 glt9066_flash_check_init(void* regs)
{
    return Flash(regs).CheckInit();
}

ViInt32 glt9066_flash_reset(void* regs)
{
    return Flash(regs).Reset();
}

ViInt32 glt9066_flash_read_table(void* regs, ViUInt16* table)
{
    return Flash(regs).ReadTableChecked(table);
}

ViInt32 glt9066_flash_read_info(void* regs, MvGltFlashArea* items)
{
    return Flash(regs).ReadInfo(items);
}

ViInt32 glt9066_flash_read_fpga_info(void* regs, MvGltFlashArea* items)
{
    return Flash(regs).ReadFpgaInfo(items);
}

ViInt32 glt9066_flash_read_fpga_area(void* regs, ViInt32 slot, ViInt32 fpga)
{
    return Flash(regs).ReadFpgaArea(slot, fpga);
}

ViInt32 glt9066_flash_write_fpga_area(void* regs, ViInt32 slot, ViInt32 fpga, const void* data,
                                      const ViInt32* size)
{
    return Flash(regs).WriteFpgaArea(slot, fpga, Bytes(data), size);
}

ViInt32 glt9066_flash_write_data(void* regs, ViInt32 area, const void* data, const ViInt32* size)
{
    return Flash(regs).WriteData(area, Bytes(data), size);
}

ViInt32 glt9066_flash_read_data(void* regs, ViInt32 area, void* data, const ViInt32* size)
{
    return Flash(regs).ReadData(area, static_cast<uint8_t*>(data), size);
}

ViInt32 read_table(void* regs, ViUInt16* table)
{
    return Flash(regs).ReadTable(table);
}

ViInt32 write_table(void* regs, const ViUInt16* table, ViInt32 count)
{
    return Flash(regs).WriteTable(table, count);
}

ViInt32 load_translation_table(void* regs)
{
    return Flash(regs).LoadTranslationTable();
}

ViInt32 complete_translation_table(ViUInt16* table, ViInt32 count)
{
    return DDrGltFlash::CompleteTable(table, count);
}

ViInt32 has_valid_replacement_block(const ViUInt16* table, ViInt32 index)
{
    if (table == nullptr || index < 0 || index >= DDrGltFlash::TableEntries) {
        return -1;
    }
    return DDrGltFlash::HasValidReplacement(table, DDrGltFlash::TableEntries, index) ? 1 : 0;
}

ViInt32 update_translation_table(void* regs)
{
    return Flash(regs).UpdateTable();
}

ViInt32 glt9066_eeprom_read(void* regs, ViInt32 address, ViUInt32* words, ViInt32 length)
{
    return Eeprom(regs).Read(address, words, length);
}

ViInt32 glt9066_eeprom_write(void* regs, ViInt32 address, const ViUInt32* words, ViInt32 length)
{
    return Eeprom(regs).Write(address, words, length);
}

ViInt32 glt9066_read_identification(void* regs, char* text, ViInt32 length)
{
    return Eeprom(regs).ReadIdentification(text, length);
}

ViInt32 glt9066_ddr2_eeprom_write_caliber(void* regs, const ViUInt32* record)
{
    return Eeprom(regs).WriteDdr2Caliber(record);
}

ViInt32 glt9066_ddr2_eeprom_read_caliber(void* regs, ViUInt32* record)
{
    return Eeprom(regs).ReadDdr2Caliber(record);
}

ViInt32 write_op_code(void* regs, ViUInt32 code)
{
    if (regs == nullptr) {
        return -1;
    }
    Eeprom(regs).WriteOpCode(code);
    return 0;
}

ViInt32 write_data_(void* regs, ViUInt32 value, ViInt32 bitCount)
{
    if (regs == nullptr || bitCount < 0) {
        return -1;
    }
    Eeprom(regs).WriteData(value, bitCount);
    return 0;
}

ViUInt32 read_data(void* regs, ViInt32 bitCount)
{
    if (regs == nullptr || bitCount < 0) {
        return static_cast<ViUInt32>(-1);
    }
    return Eeprom(regs).ReadData(bitCount);
}

ViInt32 glt9066_ddr2_init(void* regs)
{
    return Ddr2(regs).Init();
}

ViInt32 glt9066_ddr2_get_lock(void* regs)
{
    return Ddr2(regs).GetLock();
}

ViInt32 glt9066_ddr2_release_lock(void* regs)
{
    return Ddr2(regs).ReleaseLock();
}

ViInt32 glt9066_ddr2_test(void* regs)
{
    return Ddr2(regs).Test();
}

ViInt32 glt9066_ddr2_write_data(void* regs, ViInt32 bank, ViUInt32 address, const ViUInt32* words,
                                ViInt32 length)
{
    return Ddr2(regs).WriteData(bank, address, words, length);
}

ViInt32 glt9066_ddr2_read_data(void* regs, ViInt32 bank, ViUInt32 address, ViUInt32* words, ViInt32 length)
{
    return Ddr2(regs).ReadData(bank, address, words, length);
}

ViInt32 glt9066_ddr2_write_data_block(void* regs, ViInt32 bank, ViUInt32 address, const ViUInt32* words)
{
    return Ddr2(regs).WriteBlock(bank, address, words);
}

ViInt32 glt9066_ddr2_read_data_block(void* regs, ViInt32 bank, ViUInt32 address, ViUInt32* words)
{
    return Ddr2(regs).ReadBlock(bank, address, words);
}

ViInt32 glt9066_ddr2_set_caliber(void* regs, const ViUInt32* record)
{
    return Ddr2(regs).SetCaliber(record);
}

ViInt32 rw_delay_us(ViInt32 microseconds)
{
    DDrGltWindow::Delay(microseconds);
    return 0;
}

ViInt32 rw_write_mezzanine_pci32(void* base, ViUInt32 offset, ViUInt32 value, const char* /*name*/)
{
    if (base == nullptr) {
        return -1;
    }
    DDrGltWindow(base).WriteMezzanine(offset, value);
    return 0;
}

ViUInt32 rw_read_mezzanine_pci32(void* base, ViUInt32 offset, const char* /*name*/)
{
    if (base == nullptr) {
        return static_cast<ViUInt32>(-1);
    }
    return DDrGltWindow(base).ReadMezzanine(offset);
}

ViInt32 rw_burst_write_reg32(void* regs, ViUInt32 port, ViUInt32 vmeAddress, const ViUInt32* buffer,
                             ViInt32 wordCount)
{
    if (regs == nullptr) {
        return -1;
    }
    return DDrGltWindow(regs).BurstWrite(port, vmeAddress, buffer, wordCount);
}

ViInt32 rw_burst_read_reg32(void* regs, ViUInt32 port, ViUInt32 vmeAddress, ViUInt32* buffer,
                            ViInt32 wordCount)
{
    if (regs == nullptr) {
        return -1;
    }
    return DDrGltWindow(regs).BurstRead(port, vmeAddress, buffer, wordCount);
}

ViInt32 rw_read_pci32_blt(void)
{
    return -1;
}

ViInt32 rw_write_pci32_blt(void)
{
    return -1;
}

ViInt32 glt9066_init(void* regs)
{
    return BringUp(regs).Init();
}

ViInt32 glt9066_fpga_reset(void* regs, ViInt32 fpga)
{
    return BringUp(regs).FpgaReset(fpga);
}

ViInt32 glt9066_fpga_load(void* regs, ViInt32 slot, ViInt32 fpga)
{
    return BringUp(regs).FpgaLoad(slot, fpga);
}

ViInt32 glt9066_lock_dcm(void* regs)
{
    return BringUp(regs).LockDcm();
}

ViInt32 glt9066_read_temperature(void* regs, ViInt32 sensor, ViInt32* temperature)
{
    return BringUp(regs).ReadTemperature(sensor, temperature);
}

ViInt32 get_config(void* regs, ViUInt8* image)
{
    return BringUp(regs).GetConfig(image);
}

ViInt32 glt9066_bist_report_test(ViInt32 count, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const ViInt32 result = DDrGltSelfTest::ReportTest(count, format != nullptr ? format : "", arguments);
    va_end(arguments);
    return result;
}

ViInt32 glt9066_bist_report_check(ViInt32 ok, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const ViInt32 result = DDrGltSelfTest::ReportLine(ok != 0 ? "PASS: " : "FAIL: ", ok != 0 ? 0 : 1,
                                                      format != nullptr ? format : "", arguments);
    va_end(arguments);
    return result;
}

ViInt32 glt9066_bist_report_pass(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const ViInt32 result =
        DDrGltSelfTest::ReportLine("PASS: ", 0, format != nullptr ? format : "", arguments);
    va_end(arguments);
    return result;
}

ViInt32 glt9066_bist_report_fail(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const ViInt32 result =
        DDrGltSelfTest::ReportLine("FAIL: ", 1, format != nullptr ? format : "", arguments);
    va_end(arguments);
    return result;
}

ViInt32 glt9066_bist_report_skip(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const ViInt32 result =
        DDrGltSelfTest::ReportLine("SKIP: ", 0, format != nullptr ? format : "", arguments);
    va_end(arguments);
    return result;
}

ViInt32 glt9066_bist(void* regs, ViUInt32 vmeAddress)
{
    return AnsweringOutOfMemory([&] { return SelfTest(regs).Bist(vmeAddress); });
}

ViInt32 glt9066_bist_hsdl(void* regs)
{
    return AnsweringOutOfMemory([&] { return SelfTest(regs).Hsdl(); });
}

ViInt32 glt9066_bist_bdl(void* regs, ViInt32 frameMs, ViInt32 frames)
{
    return AnsweringOutOfMemory([&] { return SelfTest(regs).Bdl(frameMs, frames); });
}

ViInt32 glt9066_bist_odl(void* regs, ViInt32 frameMs, ViInt32 frames)
{
    return AnsweringOutOfMemory([&] { return SelfTest(regs).Odl(frameMs, frames); });
}

ViInt32 glt9066_bist_ddr2(void* regs)
{
    return SelfTest(regs).Ddr2();
}

ViInt32 glt9066_bist_vme_intr(void* regs, ViInt32 fpga)
{
    return SelfTest(regs).VmeInterrupts(fpga);
}

ViInt32 glt9066_bist_vme_intr_timeout(void)
{
    return DDrGltSelfTest::VmeInterruptTimeout();
}

ViInt32 glt9066_bist_vme_burst_fifo(void* regs, ViUInt32 vmeAddress, ViInt32 iterations, ViInt32 mode)
{
    return AnsweringOutOfMemory([&] { return SelfTest(regs).BurstFifo(vmeAddress, iterations, mode); });
}

ViInt32 glt9066_bist_vme_burst_ddr2(void* regs, ViUInt32 vmeAddress, ViInt32 iterations, ViInt32 mode)
{
    return AnsweringOutOfMemory([&] { return SelfTest(regs).BurstDdr2(vmeAddress, iterations, mode); });
}

ViInt32 glt9066_bist_vme_rom(void* regs)
{
    return SelfTest(regs).VmeRom();
}

ViInt32 frt1066_init(void* regs)
{
    return Frt1066(regs).Init();
}

ViInt32 frt9566_init(void* regs)
{
    return Frt9566Carrier(regs).Init();
}

ViInt32 frt1066_init_mezz(void* regs, ViInt32 clockMode)
{
    return Frt1066(regs).InitMezz(clockMode);
}

ViInt32 frt9566_init_mezz(void* regs)
{
    return Frt9566(regs).InitMezz();
}

ViInt32 frt1066_init_mezz_lookup(void* regs, ViInt32 table, const ViInt16* entries, ViInt32 count)
{
    return Frt1066(regs).InitLookup(table, entries, count);
}

ViInt32 frt1066_init_mezz_firfilter(void* regs, const ViInt16* coefficients, ViInt32 count)
{
    return Frt1066(regs).InitFir(coefficients, count, false);
}

ViInt32 frt1066_init_mezz_firfilter_encrypted(void* regs, const ViInt16* coefficients, ViInt32 count)
{
    return Frt1066(regs).InitFir(coefficients, count, true);
}

ViInt32 frt1066_config_tor(void* regs, ViInt32 chip, ViInt32 depth, ViInt32 mode)
{
    return Frt1066(regs).ConfigTor(chip, depth, mode);
}

ViInt32 frt9566_config_tor(void* regs, ViInt32 chip, ViInt32 depth, ViInt32 mode)
{
    return Frt9566Carrier(regs).ConfigTor(chip, depth, mode);
}

ViInt32 frt1066_config_fen(void* regs, ViInt32 mode)
{
    return Frt1066(regs).ConfigFen(mode);
}

ViInt32 frt9566_config_fen(void* regs, ViInt32 mode)
{
    return Frt9566Carrier(regs).ConfigFen(mode);
}

ViInt32 frt1066_config_trig(void* regs, ViInt32 source)
{
    return Frt1066(regs).ConfigTrig(source);
}

ViInt32 frt9566_config_trig(void* regs, ViInt32 source)
{
    return Frt9566Carrier(regs).ConfigTrig(source);
}

ViInt32 frt1066_config_mezz(void* regs, ViInt32 mode)
{
    return Frt1066(regs).ConfigMezz(mode);
}

ViInt32 frt1066_config_mezz_adcdelays(void* regs, const ViUInt16* delays, ViInt32 count)
{
    return Frt1066(regs).ConfigAdcDelays(delays, count);
}

ViInt32 frt9566_config_mezz(void* regs, ViInt32 mode)
{
    return Frt9566(regs).ConfigMezz(mode);
}

ViInt32 frt9566_config_mezz_wc(void* regs, const ViUInt16* pairs)
{
    return Frt9566(regs).ConfigMezzWc(pairs);
}

ViInt32 frt1066_start_acquisition(void* regs)
{
    return Frt1066(regs).StartAcquisition();
}

ViInt32 frt9566_start_acquisition(void* regs)
{
    return Frt9566(regs).StartAcquisition();
}

ViInt32 frt9566_stop_acquisition(void* regs)
{
    return Frt9566(regs).StopAcquisition();
}

ViInt32 frt1066_fpga_fill_fifo(void* regs, ViInt32 wait, ViInt32 finish)
{
    return Frt1066(regs).FillFifo(wait, finish);
}

ViInt32 frt9566_fpga_fill_fifo(void* regs, ViInt32 wait, ViInt32 finish)
{
    return Frt9566(regs).FillFifo(wait, finish);
}

ViInt32 frt1066_mezz_read_temperature(void* regs, ViInt32* temperature)
{
    return Frt1066(regs).ReadTemperature(temperature);
}

ViInt32 frt1066_eeprom_write_lookup(void* regs, ViInt32 table, const ViReal32* coefficients, ViInt32 count)
{
    return Frt1066(regs).WriteLookup(table, coefficients, count);
}

ViInt32 frt1066_eeprom_read_lookup(void* regs, ViInt32 table, ViReal32* coefficients, ViInt32 count,
                                   ViInt16* lookup, ViInt32 lookupCount)
{
    return Frt1066(regs).ReadLookup(table, coefficients, count, lookup, lookupCount);
}

ViInt32 frt1066_eeprom_write_firfilter(void* regs, ViInt32 type, ViInt32 kind, const ViInt16* coefficients,
                                       ViInt32 count)
{
    return Frt1066(regs).WriteFir(type, kind, coefficients, count);
}

ViInt32 frt1066_eeprom_read_firfilter(void* regs, ViInt32 type, ViInt32 kind, ViInt16* coefficients,
                                      ViInt32 count)
{
    return Frt1066(regs).ReadFir(type, kind, coefficients, count);
}

ViInt32 frt1066_eeprom_write_adcdelays(void* regs, ViInt32 clockMode, const ViUInt16* delays, ViInt32 count)
{
    return Frt1066(regs).WriteAdcDelays(clockMode, delays, count);
}

ViInt32 frt1066_eeprom_read_adcdelays(void* regs, ViInt32 clockMode, ViUInt16* delays, ViInt32 count)
{
    return Frt1066(regs).ReadAdcDelays(clockMode, delays, count);
}

ViInt32 frt9566_eeprom_write_caliber(void* regs, const ViUInt16* pairs)
{
    return Frt9566(regs).WriteCaliber(pairs);
}

ViInt32 frt9566_eeprom_read_caliber(void* regs, ViUInt16* pairs)
{
    return Frt9566(regs).ReadCaliber(pairs);
}

ViInt32 frt1066_read_fpga_buffer(void* regs, ViInt32 fpga, ViUInt32 select, ViUInt32* destination,
                                 ViInt32 count)
{
    return Text1066(regs).ReadFpgaBuffer(fpga, select, destination, count);
}

ViInt32 frt9566_read_fpga_buffer(void* regs, ViInt32 fpga, ViUInt32 select, ViUInt32* destination,
                                 ViInt32 count)
{
    return Text9566(regs).ReadFpgaBuffer(fpga, select, destination, count);
}

ViInt32 frt1066_sparse_buffer(ViUInt32* buffer, ViInt32 count, ViInt32 input, ViInt32* kept)
{
    return DDrFrtText::SparseBuffer(buffer, count, input, kept);
}

ViInt32 frt1066_merge_buffers(ViUInt32* out, const ViUInt32* a, const ViUInt32* b, ViInt32 length,
                              ViInt32* count)
{
    return DDrFrtText::MergeBuffers(DDrFrtText::Model::Frt1066, out, a, b, length, count);
}

ViInt32 frt9566_merge_buffers(ViUInt32* out, const ViUInt32* a, const ViUInt32* b, ViInt32 length,
                              ViInt32* count)
{
    return DDrFrtText::MergeBuffers(DDrFrtText::Model::Frt9566, out, a, b, length, count);
}

ViInt32 frt1066_show_data_registers(const ViUInt32* words, ViInt32 count)
{
    return DDrFrtText::ShowRegisters(words, count);
}

ViInt32 frt9566_show_data_registers(const ViUInt32* words, ViInt32 count)
{
    return DDrFrtText::ShowRegisters(words, count);
}

ViInt32 frt1066_show_data_registers2(const ViUInt32* a, const ViUInt32* b, ViInt32 count)
{
    return DDrFrtText::ShowRegisters2(a, b, count);
}

ViInt32 frt9566_show_data_registers2(const ViUInt32* a, const ViUInt32* b, ViInt32 count)
{
    return DDrFrtText::ShowRegisters2(a, b, count);
}

ViInt32 frt1066_show_data_trc(const ViUInt32* words, ViInt32 count, ViInt32 trigger, const ViInt32* info)
{
    return DDrFrtText::ShowTrc1066(words, count, trigger, info);
}

ViInt32 frt9566_show_data_trc(const ViUInt32* words, ViInt32 count, ViInt32 input,
                              const ViInt32* temperatures)
{
    return DDrFrtText::ShowTrc9566(words, count, input, temperatures);
}

ViInt32 frt1066_show_data_xml(const ViUInt32* words, ViInt32 count)
{
    return DDrFrtText::ShowXml(words, count);
}

ViInt32 frt9566_show_data_xml(const ViUInt32* words, ViInt32 count)
{
    return DDrFrtText::ShowXml(words, count);
}

ViInt32 frt1066_read_data_buffer(void* regs, ViInt32 input, ViInt32 kind, ViInt32 samples)
{
    return AnsweringOutOfMemory([&] { return Text1066(regs).ReadDataBuffer(input, kind, samples); });
}

ViInt32 frt1066_read_data_merged(void* regs, ViInt32 kind, ViInt32 samples)
{
    return AnsweringOutOfMemory([&] { return Text1066(regs).ReadDataMerged(kind, samples); });
}

ViInt32 frt9566_read_data_buffer(void* regs, ViInt32 input, ViInt32 kind, ViInt32 samples)
{
    return AnsweringOutOfMemory([&] { return Text9566(regs).ReadDataBuffer(input, kind, samples); });
}

ViInt32 frt9566_read_data_merged(void* regs, ViInt32 kind, ViInt32 samples)
{
    return AnsweringOutOfMemory([&] { return Text9566(regs).ReadDataMerged(kind, samples); });
}

ViInt32 main_frt1066_read_acq_data(void* regs, ViInt32 argc, char** argv)
{
    return AnsweringOutOfMemory([&] { return Text1066(regs).Command(argc, argv); });
}

ViInt32 main_frt9566_read_acq_data(void* regs, ViInt32 argc, char** argv)
{
    return AnsweringOutOfMemory([&] { return Text9566(regs).Command(argc, argv); });
}
