/*
 * Renders an audio file through a hosted plug-in into a float WAV file, and can also open a
 * plug-in once as a quick test. render opens the input, creates the plug-in at the file's sample
 * rate, checks channels and precision, then applies the named settings between two preparations.
 * Only then does it open the output and hand over to renderAll. renderAll streams blocks through
 * the plug-in and drops the first latency samples of output. Input channels map in order onto the
 * plug-in's main input channels, and the output takes its channel count from the main output bus.
 */
#include "Render.h"

#include "Audio.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace Quill::Validate
{

namespace
{
// Time for the message loop to deliver what the plug-in posts: its latency, parameter changes.
constexpr int settleMilliseconds = 50;

std::unique_ptr<juce::AudioFormatReader> openInput (const std::string& path)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // Relative paths resolve against the current working directory, not the executable's folder.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (path));
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // The format manager gives null for a missing file or one no registered format recognises.
    if (reader == nullptr)
        throw RenderError ("'" + path + "' is not a readable audio file");
    return reader;
}

std::unique_ptr<juce::AudioFormatWriter> openOutput (const std::string& path, double sampleRate, int channels)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (path));
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    // Seeking to 0 and truncating stops an existing longer file from keeping its old tail past the
    // new data.
    if (stream->failedToOpen() || ! stream->setPosition (0) || ! stream->truncate().wasOk())
        throw RenderError ("cannot write '" + path + "'");
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, (unsigned) channels, 32, {}, 0));
    if (writer == nullptr)
        throw RenderError ("cannot write a WAV file at " + juce::String (sampleRate).toStdString() + " Hz");
    // The stream is released only once the writer exists, so on every earlier throw the unique_ptr
    // still deletes it.
    stream.release(); // the writer owns it now
    return writer;
}

juce::AudioProcessorParameter& findParameter (juce::AudioProcessor& plugin, const std::string& name)
{
    juce::StringArray names;
    for (auto* parameter : plugin.getParameters())
    {
        // The first parameter with an exactly equal name wins, so a later duplicate can never be
        // set; the names gathered on the way go into the error.
        if (parameter->getName (1024) == juce::String (name))
            return *parameter;
        names.add (parameter->getName (1024));
    }
    throw RenderError ("no parameter \"" + name + "\"; the plug-in has: " + names.joinIntoString (", ").toStdString());
}

void processSilence (juce::AudioPluginInstance& plugin, int blockSize)
{
    juce::AudioBuffer<float> silence (bufferChannels (plugin), blockSize);
    silence.clear();
    process (plugin, silence);
    // Gives the message loop time to deliver what the silent block posted, such as a latency
    // change.
    pumpMessages (settleMilliseconds);
}

template <typename Sample>
void renderAll (juce::AudioPluginInstance& plugin, juce::AudioFormatReader& input, juce::AudioFormatWriter& writer,
                const Options& options)
{
    const int block = options.blockSize;
    const auto inputs = mainInputChannels (plugin);
    const auto outputs = outputChannels (plugin);
    const int outputCount = (int) writer.getNumChannels();
    const juce::int64 length = input.lengthInSamples;
    juce::AudioBuffer<Sample> buffer (bufferChannels (plugin), block);
    juce::AudioBuffer<float> read ((int) input.numChannels, block);
    juce::AudioBuffer<float> written (outputCount, block);
    // Latency stays -1 until the first block is processed, because the plug-in's reported latency
    // is read only after that block.
    int latency = -1;
    // Runs until length + latency samples have been fed, so the last input sample comes out. With
    // length 1000, latency 64 and block 256, positions are 0, 256, 512, 768 and 1024.
    for (juce::int64 position = 0; latency < 0 || position < length + latency; position += block)
    {
        // While latency is unknown a full block is taken; after that the last block is cut to what
        // remains, e.g. min(256, 1064 - 1024) = 40.
        const int count = (int) juce::jmin<juce::int64> (block, latency < 0 ? block : length + latency - position);
        // The view shares buffer's memory at count samples, so a short final block is processed at
        // its real size.
        juce::AudioBuffer<Sample> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), count);
        view.clear();
        read.clear();
        // Real input left in this block, 0 once past the end, so the tail the plug-in gets is
        // silence.
        const auto available = (int) juce::jlimit<juce::int64> (0, count, length - position);
        if (available > 0 && ! input.read (read.getArrayOfWritePointers(), (int) input.numChannels, position, available))
            throw RenderError ("reading '" + options.inputPath + "' failed");
        // Input channel ch feeds plug-in channel inputs[ch]; main inputs beyond the file's
        // channels stay cleared.
        for (int ch = 0; ch < (int) input.numChannels; ++ch)
            for (int n = 0; n < count; ++n)
                view.setSample (inputs[(size_t) ch], n, (Sample) read.getSample (ch, n));

        process (plugin, view);
        // Read once only: a latency change after the first block doesn't change the trimming.
        if (latency < 0)
            latency = plugin.getLatencySamples();

        // Output before the latency has passed is dropped; the input is followed by silence
        // until the last sample is out.
        const int skip = (int) juce::jlimit<juce::int64> (0, count, latency - position);
        // With the example above, the block at 0 skips 64 and keeps 192; the blocks at 256, 512
        // and 768 keep 256 each, and the one at 1024 keeps min(40, 1000 - 960) = 40, for 1000 in
        // all.
        const int kept = (int) juce::jmin<juce::int64> (count - skip, length - juce::jmax<juce::int64> (0, position + skip - latency));
        // When the latency exceeds a block, whole early blocks are dropped here.
        if (kept <= 0)
            continue;
        for (int ch = 0; ch < outputCount; ++ch)
            for (int n = 0; n < kept; ++n)
                written.setSample (ch, n, (float) view.getSample (outputs[(size_t) ch], skip + n));
        if (! writer.writeFromAudioSampleBuffer (written, 0, kept))
            throw RenderError ("writing '" + options.outputPath + "' failed");
    }
}
} // namespace

void render (PluginHost& host, const Options& options)
{
    const auto input = openInput (options.inputPath);
    const double rate = input->sampleRate;
    const int block = options.blockSize;
    auto plugin = host.create (rate, block);

    const auto inputs = mainInputChannels (*plugin);
    // More file channels than main inputs is an error; fewer is allowed, the rest being fed
    // silence.
    if ((int) input->numChannels > (int) inputs.size())
        throw RenderError ("the input has " + std::to_string (input->numChannels) + " channels, the plug-in's main input "
                           + std::to_string (inputs.size()));
    if (options.doublePrecision && ! plugin->supportsDoublePrecisionProcessing())
        throw RenderError ("the " + std::string (host.getFormatName()) + " offers no double-precision processing");
    const int outputCount = plugin->getChannelCountOfBus (false, 0);

    // As a host restoring a session: a block played, the settings made, a fresh preparation so
    // that the render starts from a clean plug-in with the settings in place. Released first: the
    // framework's VST3 host passes on a preparation with unchanged settings only after a release.
    prepare (*plugin, rate, block);
    processSilence (*plugin, block);
    for (const auto& setting : options.settings)
        findParameter (*plugin, setting.name).setValueNotifyingHost (setting.normalisedValue);
    pumpMessages (settleMilliseconds);
    plugin->releaseResources();
    // Double precision is asked for only in this second preparation, which the render uses.
    prepare (*plugin, rate, block, options.doublePrecision);
    pumpMessages (settleMilliseconds);

    // The output is opened only after every check and setting has passed, so those failures throw
    // before an existing file is truncated.
    const auto writer = openOutput (options.outputPath, rate, outputCount);
    if (options.doublePrecision)
        renderAll<double> (*plugin, *input, *writer, options);
    else
        renderAll<float> (*plugin, *input, *writer, options);
}

void openOnce (PluginHost& host)
{
    auto plugin = host.create();
    prepare (*plugin, 48000.0, 512);
    juce::AudioBuffer<float> buffer (bufferChannels (*plugin), 512);
    // A fixed seed feeds the same noise on every call.
    std::mt19937 rng (1);
    fillInput (*plugin, buffer, Signal::noise, 0, 48000.0, rng);
    process (*plugin, buffer);
    if (const auto bad = findBadOutput (*plugin, buffer, true))
        throw RenderError (*bad);
    plugin->releaseResources();
}

} // namespace Quill::Validate
