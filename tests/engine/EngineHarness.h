/*
 * Drives an engine on its own per-channel buffers, passing one pointer array as both input and
 * output so every call runs in place. prepare sizes the buffers and pointers, setBlockLength
 * resizes them per block, and process or processBypassed picks the float or double entry point by
 * Sample. run chains these: it cuts a signal into blocks, copies each in, processes it and gathers
 * the output. prepare must come first, because pointers stays empty until it runs.
 */
#pragma once

#include "product/Dsp.h"

#include <vector>

// Runs a FerrovoxDsp on owned channel buffers, in place, the way the processor does.
template <typename Sample>
struct EngineHarness
{
    Quill::FerrovoxDsp dsp;
    std::vector<std::vector<Sample>> channels;
    std::vector<Sample*> pointers;

    void prepare (double rate, int blockSize, int inputs = 2, int outputs = 2)
    {
        dsp.prepareToPlay (rate, blockSize, inputs, outputs);
        // Allocates max(inputs, outputs) buffers, so 1 in and 2 out gives 2, and every output has
        // a buffer to write.
        channels.assign ((size_t) std::max (inputs, outputs), std::vector<Sample> ((size_t) blockSize));
        pointers.clear();
        for (auto& ch : channels)
            pointers.push_back (ch.data());
    }

    void setBlockLength (int length)
    {
        for (size_t i = 0; i < channels.size(); ++i)
        {
            channels[i].resize ((size_t) length);
            // Resizing may reallocate, so each pointer is refreshed afterwards.
            pointers[i] = channels[i].data();
        }
    }

    void process (int numSamples)
    {
        // Chosen at compile time, so only the entry point for this Sample type is instantiated.
        if constexpr (std::is_same_v<Sample, float>)
            dsp.processFloat (numSamples, pointers.data(), pointers.data());
        else
            dsp.processDouble (numSamples, pointers.data(), pointers.data());
    }

    void processBypassed (int numSamples)
    {
        if constexpr (std::is_same_v<Sample, float>)
            dsp.processBypassedFloat (numSamples, pointers.data(), pointers.data());
        else
            dsp.processBypassedDouble (numSamples, pointers.data(), pointers.data());
    }

    // Runs a whole signal (one vector per channel) through in blocks, returns the output.
    std::vector<std::vector<Sample>> run (const std::vector<std::vector<Sample>>& input, int blockLength, bool bypassed = false)
    {
        // The length comes from the first input channel; the output has one vector per harness
        // buffer, not one per input.
        const size_t length = input[0].size();
        std::vector<std::vector<Sample>> output (channels.size(), std::vector<Sample> (length));
        for (size_t start = 0; start < length; start += (size_t) blockLength)
        {
            // The last block can be shorter: 256 samples in blocks of 100 run as 100, 100, 56.
            const int n = (int) std::min ((size_t) blockLength, length - start);
            setBlockLength (n);
            for (size_t ch = 0; ch < channels.size(); ++ch)
                for (int i = 0; i < n; ++i)
                    channels[ch][(size_t) i] = ch < input.size() ? input[ch][start + (size_t) i] : Sample (0);
            bypassed ? processBypassed (n) : process (n);
            for (size_t ch = 0; ch < channels.size(); ++ch)
                for (int i = 0; i < n; ++i)
                    output[ch][start + (size_t) i] = channels[ch][(size_t) i];
        }
        return output;
    }
};
