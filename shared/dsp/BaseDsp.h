#pragma once

namespace Quill
{

class BaseProcessor;

// The engine behind a processor. Everything here runs on the audio thread except prepareToPlay
// (never concurrent with processing) and getMeterValue (message thread).
class BaseDsp
{
public:
    // The back-reference is optional so that the engine can run without a plug-in around it
    // (tests, benchmarks, offline tools).
    explicit BaseDsp (BaseProcessor* owner = nullptr) noexcept : processor (owner) {}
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

    int latencySamples = 0;
    int blockSize = 0;
    double sampleRate = 0.0;
    int numInputChannels = 0;
    int numOutputChannels = 0;
    BaseProcessor* processor = nullptr;
};

} // namespace Quill
