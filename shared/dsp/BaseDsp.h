#pragma once

#include "SampleRate.h"

namespace Quill
{

// The engine behind a processor. Everything here runs on the audio thread except prepareToPlay
// (never concurrent with processing) and getMeterValue (message thread).
class BaseDsp
{
public:
    BaseDsp() = default;
    virtual ~BaseDsp() = default;

    BaseDsp (const BaseDsp&) = delete;
    BaseDsp& operator= (const BaseDsp&) = delete;

    virtual void prepareToPlay (double newSampleRate, int newBlockSize, int newNumInputChannels, int newNumOutputChannels) = 0;
    virtual void releaseResources() {}
    virtual void parameterChanged (int index, float value) = 0;
    virtual void processFloat (int numSamples, const float* const* inputs, float* const* outputs) noexcept = 0;
    virtual void processDouble (int numSamples, const double* const* inputs, double* const* outputs) noexcept = 0;
    virtual void processBypassedFloat (int numSamples, const float* const* inputs, float* const* outputs) noexcept = 0;
    virtual void processBypassedDouble (int numSamples, const double* const* inputs, double* const* outputs) noexcept = 0;
    virtual double getMeterValue (int index) const noexcept = 0;
    virtual double getHostMeterValue (int index) const noexcept = 0;

    bool isPrepared() const noexcept { return sampleRate > 0.0; }

    // True when a preparation with these settings would keep the engine's controls: the one rule
    // by which the engine decides to reset them and the processor decides to re-send them.
    bool isPreparedFor (double rate, int block, int inputs, int outputs) const noexcept
    {
        return isPrepared() && sampleRatesMatch (rate, sampleRate) && block == blockSize
               && inputs == numInputChannels && outputs == numOutputChannels;
    }

    int latencySamples = 0;
    int blockSize = 0;
    double sampleRate = 0.0;
    int numInputChannels = 0;
    int numOutputChannels = 0;
};

} // namespace Quill
