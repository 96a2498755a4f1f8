/* The VME bridge functions of MvDrv4: the Alma VME bridge's device-node
 * requests (alma_), a bridge back end on them (io_alma_), the back end of the
 * SBS PCI-VME adapter (io_sbs_, sbs_vme_) with the adapter library's entry
 * points as exported data, the programming of a module's Tundra Tsi148
 * through its mapped CR/CSR window (io_tundra_), and byte reversal.
 *
 * Results are 0 for success, a module status (UD_ERROR_ codes of
 * MvStatusCodes.h), or 1 or -1 for a refused bridge request or an argument
 * out of range. The functions keep no state beyond the bridge handles and
 * leave locking to their callers. */
#pragma once

#include "MvExport.h"
#include "MvVisaTypes.h"

MV_BEGIN_C_DECLS

/* The Alma bridge's device node "/dev/almavme", one descriptor per process. */
MV_EXPORT ViInt32 alma_vme_init(void);
MV_EXPORT ViInt32 alma_vme_term(void);
MV_EXPORT ViInt32 alma_pci_channel_alloc(const char* name, ViUInt32 first, ViUInt32 second, ViUInt32 third,
                                         ViUInt32 fourth);
MV_EXPORT ViInt32 alma_pci_channel_free(ViInt32 channel);
MV_EXPORT ViInt32 alma_vme_channel_alloc(const char* name, ViUInt32 base, ViUInt32 size, ViUInt32 mode);
MV_EXPORT ViInt32 alma_vme_channel_free(ViUInt32 channel);
MV_EXPORT ViInt32 alma_vme_channel_getio(void* block);
/* The channel table: up to 8 entries of 36 bytes (name at 0, handle at 12,
 * A32 base at 20). */
MV_EXPORT ViInt32 alma_vme_channel_getmem(void* block);
MV_EXPORT ViInt32 alma_vme_channel_getnb(ViInt32* channels, ViInt32* second);
MV_EXPORT ViInt32 alma_vme_interrupt(ViInt32 first, ViInt32 second);
MV_EXPORT ViInt32 alma_vme_intcontrol(ViInt32 level, ViInt32 on);
MV_EXPORT ViInt32 alma_vme_intr_set(ViInt32 vector);
MV_EXPORT ViInt32 alma_vme_intr_clr(ViInt32 handle);
MV_EXPORT ViInt32 alma_vme_intr_wait(ViInt32 handle);
MV_EXPORT ViInt32 alma_vme_set_rwam(ViInt32 value);
MV_EXPORT ViInt32 alma_user_dma(ViUInt32 vmeAddress, void* buffer, ViUInt32 bytes, ViUInt32 mode);
/* Null when the node refuses the mapping. */
MV_EXPORT void* alma_mmap(ViUInt64 offset, ViUInt32 length);
MV_EXPORT ViInt32 alma_unmap(void* window, ViUInt32 length);

/* Words of a window mapped by these functions: every access to a bridge
 * mapping goes through the node that made it. */
MV_EXPORT ViUInt32 io_vme_read32(const void* address);
MV_EXPORT void io_vme_write32(void* address, ViUInt32 value);

/* The Alma back end. */
MV_EXPORT ViInt32 io_alma_init(void);
MV_EXPORT ViInt32 io_alma_term(void);
MV_EXPORT ViInt32 io_alma_alloc_crcsr(void);
MV_EXPORT ViInt32 io_alma_alloc_pciconfig(void);
MV_EXPORT ViInt32 io_alma_alloc_device(ViUInt32 address);
MV_EXPORT ViInt32 io_alma_free_crcsr(void);
MV_EXPORT ViInt32 io_alma_free_pciconfig(void);
MV_EXPORT ViInt32 io_alma_free_device(void);
MV_EXPORT ViInt32 io_alma_mmap_crcsr(ViInt32 slot, void** window);
MV_EXPORT ViInt32 io_alma_mmap_pciconfig(ViInt32 select, void** window);
MV_EXPORT ViInt32 io_alma_mmap_device(ViUInt32 address, void** window);
MV_EXPORT ViInt32 io_alma_unmap_crcsr(void* window);
MV_EXPORT ViInt32 io_alma_unmap_pciconfig(void* window);
MV_EXPORT ViInt32 io_alma_unmap_device(void* window);
MV_EXPORT ViInt32 io_alma_dma_read(ViUInt32 address, void* buffer, ViUInt32 words);
MV_EXPORT ViInt32 io_alma_dma_write(ViUInt32 address, void* buffer, ViUInt32 words);
MV_EXPORT ViInt32 io_alma_intr_enable(ViInt32 level);
MV_EXPORT ViInt32 io_alma_intr_disable(ViInt32 level);
/* The time-out in hundredths of a second; 0 waits for the interrupt alone. */
MV_EXPORT ViInt32 io_alma_intr_wait(ViInt32 vector, ViInt32 timeout);
MV_EXPORT void io_alma_intr_timeout_signal(int signal);

/* The SBS adapter library's entry points: nothing on this platform loads
 * them; a call whose entry point is unset fails. The SBS back end's block
 * transfers and interrupt calls (io_sbs_dma_read, io_sbs_dma_write,
 * io_sbs_intr_enable, io_sbs_intr_disable, io_sbs_intr_wait) use none:
 * they move nothing, do not wait and answer 0. */
typedef ViInt32 (*bt_str2dev_fn)(const char* name);
typedef char* (*bt_gen_name_fn)(ViInt32 unit, ViInt32 logicalDevice, char* name, ViUInt32 size);
typedef ViInt32 (*bt_open_fn)(void** handle, const char* name, ViInt32 access);
typedef ViInt32 (*bt_close_fn)(void* handle);
typedef ViInt32 (*bt_chkerr_fn)(void* handle);
typedef ViInt32 (*bt_clrerr_fn)(void* handle);
typedef ViInt32 (*bt_perror_fn)(void* handle, ViInt32 error, const char* text);
typedef char* (*bt_strerror_fn)(void* handle, ViInt32 error, const char* text, char* buffer, ViUInt32 size);
typedef ViInt32 (*bt_init_fn)(void* handle);
typedef ViInt32 (*bt_read_fn)(void* handle, void* buffer, ViUInt32 offset, ViUInt32 length, ViUInt32* done);
typedef ViInt32 (*bt_write_fn)(void* handle, const void* buffer, ViUInt32 offset, ViUInt32 length,
                               ViUInt32* done);
typedef ViInt32 (*bt_get_info_fn)(void* handle, ViInt32 parameter, ViUInt32* value);
typedef ViInt32 (*bt_set_info_fn)(void* handle, ViInt32 parameter, ViUInt32 value);
typedef ViInt32 (*bt_icbr_install_fn)(void* handle, ViInt32 kind, void* callback, void* argument,
                                      ViInt32 vector);
typedef ViInt32 (*bt_icbr_remove_fn)(void* handle, ViInt32 kind, void* callback);
typedef ViInt32 (*bt_lock_fn)(void* handle, ViInt32 wait);
typedef ViInt32 (*bt_unlock_fn)(void* handle);
typedef ViInt32 (*bt_mmap_fn)(void* handle, void** window, ViUInt32 offset, ViUInt32 length, ViInt32 access,
                              ViInt32 swap);
typedef ViInt32 (*bt_unmmap_fn)(void* handle, void* window, ViUInt32 length);
typedef ViInt32 (*bt_bind_fn)(void* handle, void** binding, ViUInt32* offset, void* buffer, ViUInt32 length,
                              ViInt32 access, ViInt32 swap);
typedef ViInt32 (*bt_unbind_fn)(void* handle, void* binding);
typedef const char* (*bt_dev2str_fn)(ViInt32 device);
typedef ViInt32 (*bt_ctrl_fn)(void* handle, ViInt32 request, void* argument);

MV_EXPORT extern bt_str2dev_fn bt_str2dev_dyn;
MV_EXPORT extern bt_gen_name_fn bt_gen_name_dyn;
MV_EXPORT extern bt_open_fn bt_open_dyn;
MV_EXPORT extern bt_close_fn bt_close_dyn;
MV_EXPORT extern bt_chkerr_fn bt_chkerr_dyn;
MV_EXPORT extern bt_clrerr_fn bt_clrerr_dyn;
MV_EXPORT extern bt_perror_fn bt_perror_dyn;
MV_EXPORT extern bt_strerror_fn bt_strerror_dyn;
MV_EXPORT extern bt_init_fn bt_init_dyn;
MV_EXPORT extern bt_read_fn bt_read_dyn;
MV_EXPORT extern bt_write_fn bt_write_dyn;
MV_EXPORT extern bt_get_info_fn bt_get_info_dyn;
MV_EXPORT extern bt_set_info_fn bt_set_info_dyn;
MV_EXPORT extern bt_icbr_install_fn bt_icbr_install_dyn;
MV_EXPORT extern bt_icbr_remove_fn bt_icbr_remove_dyn;
MV_EXPORT extern bt_lock_fn bt_lock_dyn;
MV_EXPORT extern bt_unlock_fn bt_unlock_dyn;
MV_EXPORT extern bt_mmap_fn bt_mmap_dyn;
MV_EXPORT extern bt_unmmap_fn bt_unmmap_dyn;
MV_EXPORT extern bt_bind_fn bt_bind_dyn;
MV_EXPORT extern bt_unbind_fn bt_unbind_dyn;
MV_EXPORT extern bt_dev2str_fn bt_dev2str_dyn;
MV_EXPORT extern bt_ctrl_fn bt_ctrl_dyn;

/* The SBS back end. */
MV_EXPORT ViInt32 sbs_vme_init(void);
MV_EXPORT ViInt32 sbs_vme_term(void);
MV_EXPORT ViInt32 io_sbs_init(void);
MV_EXPORT ViInt32 io_sbs_term(void);
MV_EXPORT ViInt32 io_sbs_alloc_crcsr(void);
MV_EXPORT ViInt32 io_sbs_alloc_pciconfig(void);
MV_EXPORT ViInt32 io_sbs_alloc_device(ViUInt32 address);
MV_EXPORT ViInt32 io_sbs_free_crcsr(void);
MV_EXPORT ViInt32 io_sbs_free_pciconfig(void);
MV_EXPORT ViInt32 io_sbs_free_device(void);
MV_EXPORT ViInt32 io_sbs_mmap_crcsr(ViInt32 slot, void** window);
MV_EXPORT ViInt32 io_sbs_mmap_pciconfig(ViInt32 select, void** window);
MV_EXPORT ViInt32 io_sbs_mmap_device(ViUInt32 address, void** window);
MV_EXPORT ViInt32 io_sbs_unmap_crcsr(void* window);
MV_EXPORT ViInt32 io_sbs_unmap_pciconfig(void* window);
MV_EXPORT ViInt32 io_sbs_unmap_device(void* window);
MV_EXPORT ViInt32 io_sbs_dma_read(ViUInt32 address, void* buffer, ViUInt32 words);
MV_EXPORT ViInt32 io_sbs_dma_write(ViUInt32 address, void* buffer, ViUInt32 words);
MV_EXPORT ViInt32 io_sbs_intr_enable(ViInt32 level);
MV_EXPORT ViInt32 io_sbs_intr_disable(ViInt32 level);
MV_EXPORT ViInt32 io_sbs_intr_wait(ViInt32 vector, ViInt32 timeout);

/* A module's Tsi148 through its mapped 512 KB CR/CSR window; the
 * configuration of its PCI device through the mapped configuration window.
 * 0, or -1 for a null window (nothing is written). */
MV_EXPORT ViInt32 io_tundra_init_pciconfig(void* crcsr, ViUInt32 base);
MV_EXPORT ViInt32 io_tundra_clear_pciconfig(void* crcsr);
MV_EXPORT ViInt32 io_tundra_init(void* crcsr, ViUInt32 registers, ViUInt32 data, ViUInt32 group);
MV_EXPORT ViInt32 io_tundra_clear(void* crcsr);
MV_EXPORT ViInt32 io_tundra_pciconfig_init_altera(void* config, ViUInt32 registers, ViUInt32 data);

MV_EXPORT ViUInt32 swap_bytes_reg32(ViUInt32 value);
MV_EXPORT ViUInt64 swap_bytes_reg64(ViUInt64 value);

MV_END_C_DECLS
