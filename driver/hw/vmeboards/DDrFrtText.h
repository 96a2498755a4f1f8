#pragma once

#include "DDrGltWindow.h"

#include <cstdint>

// The readout of FRT1066 and FRT9566 modules: their FPGA buffer ports (FPGA 1
// at 0x2200-0x2208, any other FPGA at 0x3200-0x3208), the interleaved buffers
// of the FRT1066 (0x80 inputs 3 and 4, 0x81 inputs 1 and 2) lined up into
// one stream, and the text forms printed on the standard output: a register
// dump, a "trc" waveform text with "$" header lines and an XML waveform
// document. A sample is bits 16-31 of a data word; bit 12 of a word marks
// the alignment the merge uses. Nothing at or past a count or length given
// is read.
class DDrFrtText
{
public:
    enum class Model
    {
        Frt1066,
        Frt9566
    };
    static constexpr int32_t MaxWords = 8192;
    static constexpr uint32_t MarkerBit = 1u << 12;

    DDrFrtText(const DDrGltWindow& window, Model model) : m_window(window), m_model(model) {}

    int32_t ReadFpgaBuffer(int32_t fpga, uint32_t select, uint32_t* destination, int32_t count) const;
    static int32_t SparseBuffer(uint32_t* buffer, int32_t count, int32_t input, int32_t* kept);
    // The FRT1066 starts both buffers at word 0 when either has no marker in
    // its first 64 words; the FRT9566 does not.
    static int32_t MergeBuffers(Model model, uint32_t* out, const uint32_t* a, const uint32_t* b,
                                int32_t length, int32_t* count);
    static int32_t ShowRegisters(const uint32_t* words, int32_t count);
    static int32_t ShowRegisters2(const uint32_t* a, const uint32_t* b, int32_t count);
    static int32_t ShowTrc1066(const uint32_t* words, int32_t count, int32_t trigger, const int32_t* info);
    static int32_t ShowTrc9566(const uint32_t* words, int32_t count, int32_t input,
                               const int32_t* temperatures);
    static int32_t ShowXml(const uint32_t* words, int32_t count);

    int32_t ReadDataBuffer(int32_t input, int32_t kind, int32_t samples) const;
    int32_t ReadDataMerged(int32_t kind, int32_t samples) const;
    int32_t Command(int32_t argc, char** argv) const;

private:
    int32_t ReadBuffer1066(int32_t input, int32_t kind, int32_t samples) const;
    int32_t ReadBuffer9566(int32_t input, int32_t kind, int32_t samples) const;
    int32_t Command1066(int32_t argc, char** argv) const;
    int32_t Command9566(int32_t argc, char** argv) const;

    DDrGltWindow m_window;
    Model m_model;
};
