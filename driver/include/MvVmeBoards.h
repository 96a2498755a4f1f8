/* The board functions of the GLT9066 VME carrier and of its FRT1066 and
 * FRT9566 digitizer modules: they work on a module's register window as the
 * VME bridge functions (MvVmeBridge.h) mapped it into the process (regs, its
 * device window of 32 KB, followed by the bridge's interface window at
 * 0x8000 and the configuration ROM window at 0x8100), and reach it through
 * io_vme_read32 and io_vme_write32.
 *
 * Results are 0 for success, a module status (UD_ERROR_ codes of
 * MvStatusCodes.h), or -1 / -2 where stated; a null window or a needed
 * buffer missing, a negative count, or an FPGA or table number outside its
 * range answer -1 before any access (the flash functions answer
 * UD_ERROR_FLASH_INVALID_AREA for an image slot outside 1-7 or an FPGA
 * outside 1-2). The functions keep no state and leave locking to their
 * callers. Messages go to the standard error stream, reports and dumps to
 * the standard output. */
#pragma once

#include "MvExport.h"
#include "MvVisaTypes.h"

MV_BEGIN_C_DECLS

/* One record of the flash area table. */
typedef struct
{
    ViUInt16 identifier;
    ViUInt32 size;
} MvGltFlashArea;

/* Flash: images of FPGA 1 ("PROC") in slots 1-7, of FPGA 2 ("COMM") in
 * slots 1-7, data areas 1 and 2; sizes in bytes, read through a pointer. */
MV_EXPORT ViInt32 glt9066_flash_check_init(void* regs);
MV_EXPORT ViInt32 glt9066_flash_reset(void* regs);
MV_EXPORT ViInt32 glt9066_flash_read_table(void* regs, ViUInt16* table);
MV_EXPORT ViInt32 glt9066_flash_read_info(void* regs, MvGltFlashArea* items);
/* At most 16 records. */
MV_EXPORT ViInt32 glt9066_flash_read_fpga_info(void* regs, MvGltFlashArea* items);
MV_EXPORT ViInt32 glt9066_flash_read_fpga_area(void* regs, ViInt32 slot, ViInt32 fpga);
MV_EXPORT ViInt32 glt9066_flash_write_fpga_area(void* regs, ViInt32 slot, ViInt32 fpga, const void* data,
                                                const ViInt32* size);
MV_EXPORT ViInt32 glt9066_flash_write_data(void* regs, ViInt32 area, const void* data, const ViInt32* size);
MV_EXPORT ViInt32 glt9066_flash_read_data(void* regs, ViInt32 area, void* data, const ViInt32* size);
MV_EXPORT ViInt32 read_table(void* regs, ViUInt16* table);
MV_EXPORT ViInt32 write_table(void* regs, const ViUInt16* table, ViInt32 count);
MV_EXPORT ViInt32 load_translation_table(void* regs);
MV_EXPORT ViInt32 complete_translation_table(ViUInt16* table, ViInt32 count);
MV_EXPORT ViInt32 has_valid_replacement_block(const ViUInt16* table, ViInt32 index);
MV_EXPORT ViInt32 update_translation_table(void* regs);

/* Serial EEPROM of 32 KB: byte addresses and lengths, 32-bit words most
 * significant byte first. */
MV_EXPORT ViInt32 glt9066_eeprom_read(void* regs, ViInt32 address, ViUInt32* words, ViInt32 length);
MV_EXPORT ViInt32 glt9066_eeprom_write(void* regs, ViInt32 address, const ViUInt32* words, ViInt32 length);
MV_EXPORT ViInt32 glt9066_read_identification(void* regs, char* text, ViInt32 length);
/* The DDR2 calibration record: 9 words. */
MV_EXPORT ViInt32 glt9066_ddr2_eeprom_write_caliber(void* regs, const ViUInt32* record);
MV_EXPORT ViInt32 glt9066_ddr2_eeprom_read_caliber(void* regs, ViUInt32* record);
MV_EXPORT ViInt32 write_op_code(void* regs, ViUInt32 code);
MV_EXPORT ViInt32 write_data_(void* regs, ViUInt32 value, ViInt32 bitCount);
MV_EXPORT ViUInt32 read_data(void* regs, ViInt32 bitCount);

/* DDR2 banks 0 (A) and 1 (B); lengths in bytes. */
MV_EXPORT ViInt32 glt9066_ddr2_init(void* regs);
MV_EXPORT ViInt32 glt9066_ddr2_get_lock(void* regs);
MV_EXPORT ViInt32 glt9066_ddr2_release_lock(void* regs);
MV_EXPORT ViInt32 glt9066_ddr2_test(void* regs);
MV_EXPORT ViInt32 glt9066_ddr2_write_data(void* regs, ViInt32 bank, ViUInt32 address, const ViUInt32* words,
                                          ViInt32 length);
MV_EXPORT ViInt32 glt9066_ddr2_read_data(void* regs, ViInt32 bank, ViUInt32 address, ViUInt32* words,
                                         ViInt32 length);
MV_EXPORT ViInt32 glt9066_ddr2_write_data_block(void* regs, ViInt32 bank, ViUInt32 address,
                                                const ViUInt32* words);
MV_EXPORT ViInt32 glt9066_ddr2_read_data_block(void* regs, ViInt32 bank, ViUInt32 address, ViUInt32* words);
MV_EXPORT ViInt32 glt9066_ddr2_set_caliber(void* regs, const ViUInt32* record);

/* Small routines shared by the board functions. */
MV_EXPORT ViInt32 rw_delay_us(ViInt32 microseconds);
MV_EXPORT ViInt32 rw_write_mezzanine_pci32(void* base, ViUInt32 offset, ViUInt32 value, const char* name);
MV_EXPORT ViUInt32 rw_read_mezzanine_pci32(void* base, ViUInt32 offset, const char* name);
MV_EXPORT ViInt32 rw_burst_write_reg32(void* regs, ViUInt32 port, ViUInt32 vmeAddress, const ViUInt32* buffer,
                                       ViInt32 wordCount);
MV_EXPORT ViInt32 rw_burst_read_reg32(void* regs, ViUInt32 port, ViUInt32 vmeAddress, ViUInt32* buffer,
                                      ViInt32 wordCount);
MV_EXPORT ViInt32 rw_read_pci32_blt(void);
MV_EXPORT ViInt32 rw_write_pci32_blt(void);
/* A line of board code on the driver log's register category (attribute
 * "logRegistersEnabled" of the driver-wide list), formatted as by printf;
 * nothing is formatted while the category is off. */
MV_EXPORT void rw_log(const char* format, ...);

/* Bring-up: FPGAs 1 "PROC", 2 "COMM", 3 "Ctrl". */
MV_EXPORT ViInt32 glt9066_init(void* regs);
MV_EXPORT ViInt32 glt9066_fpga_reset(void* regs, ViInt32 fpga);
MV_EXPORT ViInt32 glt9066_fpga_load(void* regs, ViInt32 slot, ViInt32 fpga);
MV_EXPORT ViInt32 glt9066_lock_dcm(void* regs);
MV_EXPORT ViInt32 glt9066_read_temperature(void* regs, ViInt32 sensor, ViInt32* temperature);

/* Built-in self-tests: one report line per check on the standard output. */
MV_EXPORT ViInt32 glt9066_bist_report_test(ViInt32 count, const char* format, ...);
MV_EXPORT ViInt32 glt9066_bist_report_check(ViInt32 ok, const char* format, ...);
MV_EXPORT ViInt32 glt9066_bist_report_pass(const char* format, ...);
MV_EXPORT ViInt32 glt9066_bist_report_fail(const char* format, ...);
MV_EXPORT ViInt32 glt9066_bist_report_skip(const char* format, ...);
MV_EXPORT ViInt32 glt9066_bist(void* regs, ViUInt32 vmeAddress);
MV_EXPORT ViInt32 glt9066_bist_hsdl(void* regs);
MV_EXPORT ViInt32 glt9066_bist_bdl(void* regs, ViInt32 frameMs, ViInt32 frames);
MV_EXPORT ViInt32 glt9066_bist_odl(void* regs, ViInt32 frameMs, ViInt32 frames);
MV_EXPORT ViInt32 glt9066_bist_ddr2(void* regs);
MV_EXPORT ViInt32 glt9066_bist_vme_intr(void* regs, ViInt32 fpga);
MV_EXPORT ViInt32 glt9066_bist_vme_intr_timeout(void);
MV_EXPORT ViInt32 glt9066_bist_vme_burst_fifo(void* regs, ViUInt32 vmeAddress, ViInt32 iterations,
                                              ViInt32 mode);
MV_EXPORT ViInt32 glt9066_bist_vme_burst_ddr2(void* regs, ViUInt32 vmeAddress, ViInt32 iterations,
                                              ViInt32 mode);
MV_EXPORT ViInt32 glt9066_bist_vme_rom(void* regs);
/* 256 bytes of the VME configuration ROM space. */
MV_EXPORT ViInt32 get_config(void* regs, ViUInt8* image);

/* FRT1066 and FRT9566 set-up. Gain and offset pairs: 8 entries of a gain
 * and an offset (16 numbers). */
MV_EXPORT ViInt32 frt1066_init(void* regs);
MV_EXPORT ViInt32 frt9566_init(void* regs);
MV_EXPORT ViInt32 frt1066_init_mezz(void* regs, ViInt32 clockMode);
MV_EXPORT ViInt32 frt9566_init_mezz(void* regs);
MV_EXPORT ViInt32 frt1066_init_mezz_lookup(void* regs, ViInt32 table, const ViInt16* entries, ViInt32 count);
MV_EXPORT ViInt32 frt1066_init_mezz_firfilter(void* regs, const ViInt16* coefficients, ViInt32 count);
MV_EXPORT ViInt32 frt1066_init_mezz_firfilter_encrypted(void* regs, const ViInt16* coefficients,
                                                        ViInt32 count);
MV_EXPORT ViInt32 frt1066_config_tor(void* regs, ViInt32 chip, ViInt32 depth, ViInt32 mode);
MV_EXPORT ViInt32 frt9566_config_tor(void* regs, ViInt32 chip, ViInt32 depth, ViInt32 mode);
MV_EXPORT ViInt32 frt1066_config_fen(void* regs, ViInt32 mode);
MV_EXPORT ViInt32 frt9566_config_fen(void* regs, ViInt32 mode);
MV_EXPORT ViInt32 frt1066_config_trig(void* regs, ViInt32 source);
MV_EXPORT ViInt32 frt9566_config_trig(void* regs, ViInt32 source);
MV_EXPORT ViInt32 frt1066_config_mezz(void* regs, ViInt32 mode);
MV_EXPORT ViInt32 frt1066_config_mezz_adcdelays(void* regs, const ViUInt16* delays, ViInt32 count);
MV_EXPORT ViInt32 frt9566_config_mezz(void* regs, ViInt32 mode);
MV_EXPORT ViInt32 frt9566_config_mezz_wc(void* regs, const ViUInt16* pairs);
MV_EXPORT ViInt32 frt1066_start_acquisition(void* regs);
MV_EXPORT ViInt32 frt9566_start_acquisition(void* regs);
MV_EXPORT ViInt32 frt9566_stop_acquisition(void* regs);
MV_EXPORT ViInt32 frt1066_fpga_fill_fifo(void* regs, ViInt32 wait, ViInt32 finish);
MV_EXPORT ViInt32 frt9566_fpga_fill_fifo(void* regs, ViInt32 wait, ViInt32 finish);
MV_EXPORT ViInt32 frt1066_mezz_read_temperature(void* regs, ViInt32* temperature);
MV_EXPORT ViInt32 frt1066_eeprom_write_lookup(void* regs, ViInt32 table, const ViReal32* coefficients,
                                              ViInt32 count);
MV_EXPORT ViInt32 frt1066_eeprom_read_lookup(void* regs, ViInt32 table, ViReal32* coefficients, ViInt32 count,
                                             ViInt16* lookup, ViInt32 lookupCount);
MV_EXPORT ViInt32 frt1066_eeprom_write_firfilter(void* regs, ViInt32 type, ViInt32 kind,
                                                 const ViInt16* coefficients, ViInt32 count);
MV_EXPORT ViInt32 frt1066_eeprom_read_firfilter(void* regs, ViInt32 type, ViInt32 kind, ViInt16* coefficients,
                                                ViInt32 count);
MV_EXPORT ViInt32 frt1066_eeprom_write_adcdelays(void* regs, ViInt32 clockMode, const ViUInt16* delays,
                                                 ViInt32 count);
MV_EXPORT ViInt32 frt1066_eeprom_read_adcdelays(void* regs, ViInt32 clockMode, ViUInt16* delays,
                                                ViInt32 count);
MV_EXPORT ViInt32 frt9566_eeprom_write_caliber(void* regs, const ViUInt16* pairs);
MV_EXPORT ViInt32 frt9566_eeprom_read_caliber(void* regs, ViUInt16* pairs);

/* FRT1066 and FRT9566 readout and text dumps. */
MV_EXPORT ViInt32 frt1066_read_fpga_buffer(void* regs, ViInt32 fpga, ViUInt32 select, ViUInt32* destination,
                                           ViInt32 count);
MV_EXPORT ViInt32 frt9566_read_fpga_buffer(void* regs, ViInt32 fpga, ViUInt32 select, ViUInt32* destination,
                                           ViInt32 count);
MV_EXPORT ViInt32 frt1066_sparse_buffer(ViUInt32* buffer, ViInt32 count, ViInt32 input, ViInt32* kept);
/* out receives the pairs (2 n words); count receives 2 n. */
MV_EXPORT ViInt32 frt1066_merge_buffers(ViUInt32* out, const ViUInt32* a, const ViUInt32* b, ViInt32 length,
                                        ViInt32* count);
MV_EXPORT ViInt32 frt9566_merge_buffers(ViUInt32* out, const ViUInt32* a, const ViUInt32* b, ViInt32 length,
                                        ViInt32* count);
MV_EXPORT ViInt32 frt1066_show_data_registers(const ViUInt32* words, ViInt32 count);
MV_EXPORT ViInt32 frt9566_show_data_registers(const ViUInt32* words, ViInt32 count);
MV_EXPORT ViInt32 frt1066_show_data_registers2(const ViUInt32* a, const ViUInt32* b, ViInt32 count);
MV_EXPORT ViInt32 frt9566_show_data_registers2(const ViUInt32* a, const ViUInt32* b, ViInt32 count);
/* info: number of ADCs, input code, three temperatures. */
MV_EXPORT ViInt32 frt1066_show_data_trc(const ViUInt32* words, ViInt32 count, ViInt32 trigger,
                                        const ViInt32* info);
/* temperatures: two, or null. */
MV_EXPORT ViInt32 frt9566_show_data_trc(const ViUInt32* words, ViInt32 count, ViInt32 input,
                                        const ViInt32* temperatures);
MV_EXPORT ViInt32 frt1066_show_data_xml(const ViUInt32* words, ViInt32 count);
MV_EXPORT ViInt32 frt9566_show_data_xml(const ViUInt32* words, ViInt32 count);
MV_EXPORT ViInt32 frt1066_read_data_buffer(void* regs, ViInt32 input, ViInt32 kind, ViInt32 samples);
MV_EXPORT ViInt32 frt1066_read_data_merged(void* regs, ViInt32 kind, ViInt32 samples);
MV_EXPORT ViInt32 frt9566_read_data_buffer(void* regs, ViInt32 input, ViInt32 kind, ViInt32 samples);
MV_EXPORT ViInt32 frt9566_read_data_merged(void* regs, ViInt32 kind, ViInt32 samples);
MV_EXPORT ViInt32 main_frt1066_read_acq_data(void* regs, ViInt32 argc, char** argv);
MV_EXPORT ViInt32 main_frt9566_read_acq_data(void* regs, ViInt32 argc, char** argv);

MV_END_C_DECLS
