// The renderer's INPUT file: any bytes, named as a WAV file, rendered in-process exactly as
// `ferrovox-render --quiet --block 1024 INPUT OUTPUT` would. A file it cannot use must be refused
// with a one-line message; a file it renders must give a complete WAV output of finite samples.

#include "FrameworkSupport.h"
#include "FuzzSupport.h"

#include "RenderOptions.h"
#include "Renderer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <sstream>

namespace
{
using namespace Quill::Render;
using Quill::Fuzz::fail;
using Quill::Fuzz::require;

void checkOutput (const std::string& path)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::FileInputStream (juce::File (path)), true));
    require (reader != nullptr, "a finished render leaves a readable WAV file");

    const int length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> samples ((int) reader->numChannels, length);
    require (reader->read (&samples, 0, length, 0, true, true), "the output reads back");
    for (int ch = 0; ch < samples.getNumChannels(); ++ch)
        for (int i = 0; i < length; ++i)
            require (std::isfinite (samples.getSample (ch, i)), "rendered samples are finite");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    Quill::Fuzz::startFramework();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto input = Quill::Fuzz::scratch().write ("input.wav", data, size);
    const auto output = Quill::Fuzz::scratch().file ("output.wav");
    std::remove (output.c_str());

    const auto options = parseCommandLine ({ "--quiet", "--block", "1024", input, output });
    std::ostringstream out, progress;
    try
    {
        run (options, out, progress);
    }
    catch (const RenderError& e)
    {
        const std::string message = e.what();
        require (! message.empty() && message.find ('\n') == std::string::npos, "a refusal is one line");
        require (! juce::File (output).exists(), "a refused render leaves no OUTPUT");
        return 0;
    }
    catch (const UsageError&)
    {
        fail ("a fixed, valid command line is refused");
    }

    checkOutput (output);
    return 0;
}
