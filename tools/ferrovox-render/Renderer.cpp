/*
 * Renders audio files through the processor offline, either one INPUT to one OUTPUT or many inputs
 * into a folder on several threads, and can also save the processor state. run first refuses any
 * written file that is also read, then resolves the --set list against the processor's parameters
 * and opens the inputs to learn sample rate and channel counts. It then configures the processor
 * and applies state, program and settings in that order before rendering. Each output is written
 * to the temporary path of a PendingFile, read back to check it and only then committed. In batch
 * mode each file gets its own processor, made and destroyed under one shared lock while the
 * processing itself runs in parallel.
 */
#include "Renderer.h"

#include "ParameterSettings.h"
#include "PendingFile.h"
#include "Progress.h"

#include "product/Processor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>
#include <vector>

namespace Quill::Render
{

namespace
{
// Settings when only a state is saved and no audio gives a sample rate or layout.
constexpr double stateOnlySampleRate = 48000.0;
constexpr int stateOnlyChannels = 2;
// The highest rate any host runs at. Beyond it a header is broken rather than the audio unusual,
// and the WAV output could not even record the byte rate.
constexpr double maxSampleRate = 768000.0;
// Longer inputs show progress: shorter ones finish before anyone would look.
constexpr double progressAfterSeconds = 5.0;

// ---------------------------------------------------------------------------------------------
// Files

void checkDistinctFiles (const RenderOptions& options)
{
    // Each written path is compared with each read path through isSameFile; empty paths are
    // options not given and are skipped. Batch outputs are checked separately, in planBatch.
    const std::vector<std::pair<std::string, std::string>> written {
        { "OUTPUT", options.outputPath }, { "--save-state file", options.saveStatePath }
    };
    const std::vector<std::pair<std::string, std::string>> read {
        { "INPUT", options.inputPath }, { "--sidechain file", options.sidechainPath }, { "--state file", options.statePath }
    };

    for (const auto& [writtenRole, writtenPath] : written)
    {
        if (writtenPath.empty())
            continue;
        for (const auto& [readRole, readPath] : read)
            if (! readPath.empty() && isSameFile (writtenPath, readPath))
                throw UsageError (writtenRole + " '" + writtenPath + "' is the same file as " + readRole + " '"
                                  + readPath + "'; refusing to overwrite it");
    }

    // Both of these are written, so they must not be one file either.
    if (! options.outputPath.empty() && ! options.saveStatePath.empty()
        && isSameFile (options.outputPath, options.saveStatePath))
        throw UsageError ("OUTPUT and the --save-state file are the same file");
}

// A relative path is taken from the directory the tool was started in.
juce::File fileFor (const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (path));
}

// Existence, type and access are checked in that order, so the message names the first problem;
// these are RenderErrors (exit 1), not usage errors.
juce::File existingFile (const std::string& path, const std::string& role)
{
    const auto file = fileFor (path);
    if (! file.exists())
        throw RenderError (role + " '" + path + "' does not exist");
    if (file.isDirectory())
        throw RenderError (role + " '" + path + "' is a directory");
    if (! file.hasReadAccess())
        throw RenderError (role + " '" + path + "' cannot be read");
    return file;
}

// The samples the file really holds, for the formats that store them uncompressed, or -1. A
// header may promise more than a file holds (a recording cut short, a damaged file), and the
// framework would read silence for all of them: for hours, for a promise of gigabytes.
juce::int64 samplesPresent (juce::AudioFormatManager& formats, const juce::File& file, const juce::AudioFormatReader& reader)
{
    // Finds the format that made the reader by its name and maps the file; the end of the mapped
    // section is how many samples the data really covers. The result is -1 when the format cannot
    // be mapped, and the caller then trusts the header. It is 0 when mapping fails, which makes
    // the caller cut the input to nothing.
    for (auto* format : formats)
    {
        if (format->getFormatName() != reader.getFormatName())
            continue;
        std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format->createMemoryMappedReader (file));
        if (mapped == nullptr)
            return -1;
        // The framework maps no more of the data than the file has.
        return mapped->mapEntireFile() ? mapped->getMappedSection().getEnd() : 0;
    }
    return -1;
}

std::unique_ptr<juce::AudioFormatReader> openAudio (juce::AudioFormatManager& formats, const std::string& path,
                                                    const std::string& role, std::ostream& warnings)
{
    const auto file = existingFile (path, role);
    // The first try picks the format from the file name.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        // The framework picks formats by file name; a misnamed file is still worth reading.
        reader.reset (formats.createReaderFor (std::make_unique<juce::FileInputStream> (file)));
    }
    if (reader == nullptr)
        throw RenderError (role + " '" + path + "' is not a readable WAV, AIFF or FLAC file");
    // Only mono and stereo pass, which are the channel sets that channelSet builds.
    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw RenderError (role + " '" + path + "' has " + std::to_string (reader->numChannels)
                           + " channels; only mono and stereo are supported");
    // Written as a negated comparison so that NaN, for which "> 0.0" is false, is rejected too.
    if (! (reader->sampleRate > 0.0) || ! std::isfinite (reader->sampleRate))
        throw RenderError (role + " '" + path + "' has no usable sample rate");
    if (reader->sampleRate > maxSampleRate)
        throw RenderError (role + " '" + path + "' runs at " + juce::String (reader->sampleRate).toStdString()
                           + " Hz; the processor runs at up to " + juce::String (maxSampleRate).toStdString() + " Hz");
    if (reader->lengthInSamples < 0)
        throw RenderError (role + " '" + path + "' has no usable length");

    const auto present = samplesPresent (formats, file, *reader);
    // Example: the header promises 1,000,000 samples but the mapped data covers 400,000. A warning
    // is written and the reader's length becomes 400,000, so the render and the output length
    // follow the real data.
    if (present >= 0 && present < reader->lengthInSamples)
    {
        warnings << "ferrovox-render: " << role << " '" << path << "' holds " << present << " of the "
                 << reader->lengthInSamples << " samples its header promises; rendering those" << std::endl;
        reader->lengthInSamples = present;
    }
    return reader;
}

// Reads the whole file and parses it only to check that its root tag matches the processor's state
// type, ignoring case. The raw bytes, not the parsed XML, are returned and later handed to
// setStateInformation.
juce::MemoryBlock loadState (const std::string& path, const juce::Identifier& stateType)
{
    juce::MemoryBlock bytes;
    if (! existingFile (path, "--state file").loadFileAsData (bytes))
        throw RenderError ("--state file '" + path + "' cannot be read");

    // The processor ignores a malformed state without a word; here that would be a render with
    // settings nobody asked for.
    const auto xml = BaseProcessor::readStateXml (bytes.getData(), (int) bytes.getSize());
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType.toString()))
        throw RenderError ("--state file '" + path + "' is not a saved Ferrovox state");
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// Processor set-up

struct Layout
{
    // These defaults describe a run with no audio; openInputs overwrites them from INPUT and the
    // side-chain file.
    double sampleRate = stateOnlySampleRate;
    int inputChannels = stateOnlyChannels;
    int outputChannels = stateOnlyChannels;
    int sidechainChannels = 2; // an unconnected side-chain stays stereo and silent, as in a host
};

// Any count but 1 gives stereo; callers pass only 1 or 2.
juce::AudioChannelSet channelSet (int channels)
{
    return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}

// Sets the main input and output buses and, when the processor has one, the side-chain as input
// bus 1. A requested side-chain with no such bus is an error rather than being dropped. Precision,
// rate and block size are set before prepareToPlay, so preparation sees them.
void configure (FerrovoxProcessor& processor, const Layout& layout, const RenderOptions& options)
{
    auto buses = processor.getBusesLayout();
    buses.inputBuses.getReference (0) = channelSet (layout.inputChannels);
    buses.outputBuses.getReference (0) = channelSet (layout.outputChannels);
    if (buses.inputBuses.size() > 1)
        buses.inputBuses.getReference (1) = channelSet (layout.sidechainChannels);
    else if (! options.sidechainPath.empty())
        throw RenderError ("this build of the processor has no side-chain input");

    if (! processor.setBusesLayout (buses))
        throw RenderError ("the processor does not accept " + std::to_string (layout.inputChannels) + " input and "
                           + std::to_string (layout.outputChannels) + " output channels");

    processor.setProcessingPrecision (options.precision == Precision::doublePrecision
                                          ? juce::AudioProcessor::doublePrecision
                                          : juce::AudioProcessor::singlePrecision);
    processor.setRateAndBufferSizeDetails (layout.sampleRate, options.blockSize);
    processor.prepareToPlay (layout.sampleRate, options.blockSize);
}

// Input and output share one process buffer, so it needs the larger side's total: a stereo main
// input plus a stereo side-chain against a mono output gives 4.
int bufferChannels (const juce::AudioProcessor& processor)
{
    return std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
}

// Processes one cleared block of the chosen sample type with an empty MIDI buffer.
template <typename Sample>
void processSilentBlock (FerrovoxProcessor& processor, int blockSize)
{
    juce::AudioBuffer<Sample> silence (bufferChannels (processor), blockSize);
    silence.clear();
    juce::MidiBuffer midi;
    processor.processBlock (silence, midi);
}

// A host plays at least one block before its program changes count (the first one after
// loading is swallowed); after the settings the processor is prepared again so that the render
// starts from a clean engine with every setting in place at once rather than gliding there.
void applySettings (FerrovoxProcessor& processor, const Layout& layout, const RenderOptions& options,
                    const juce::MemoryBlock* state, const std::vector<ResolvedSetting>& settings)
{
    // The silent block comes before the program change, as the note above requires.
    if (options.precision == Precision::doublePrecision)
        processSilentBlock<double> (processor, options.blockSize);
    else
        processSilentBlock<float> (processor, options.blockSize);

    // State, then program, then each setting in command-line order, so each later step overrides
    // earlier ones for the same control.
    if (state != nullptr)
        processor.setStateInformation (state->getData(), (int) state->getSize());
    if (options.program)
        processor.setCurrentProgram (*options.program);
    for (const auto& setting : settings)
        processor.setParameterValue (setting.index, setting.normalisedValue);

    // Prepared again once everything is set, as the note above explains.
    processor.prepareToPlay (layout.sampleRate, options.blockSize);
}

// ---------------------------------------------------------------------------------------------
// Rendering

// Reads `count` samples from `position` into the first channels of `destination`; samples at
// or after `end` are silence.
void readBlock (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& destination, juce::int64 position,
                int count, juce::int64 end, const std::string& role)
{
    // Clearing first leaves silence in channels the reader does not fill and past `end`. Example:
    // with end 1000, position 900 and count 512, 100 samples are read and 412 stay silent; at
    // position 1024 nothing is read.
    destination.clear();
    const auto available = (int) std::clamp<juce::int64> (end - position, 0, count);
    if (available == 0)
        return;
    if (! reader.read (destination.getArrayOfWritePointers(), (int) reader.numChannels, position, available))
        throw RenderError ("reading " + role + " failed at sample " + std::to_string (position));
}

// Looks up where each channel of the given bus sits in the shared process buffer and converts the
// float samples to the processor's type.
template <typename Sample>
void copyIntoBus (const juce::AudioProcessor& processor, int bus, const juce::AudioBuffer<float>& source,
                  int channels, juce::AudioBuffer<Sample>& destination, int count)
{
    for (int ch = 0; ch < channels; ++ch)
    {
        const int index = processor.getChannelIndexInProcessBlockBuffer (true, bus, ch);
        const float* from = source.getReadPointer (ch);
        Sample* to = destination.getWritePointer (index);
        for (int i = 0; i < count; ++i)
            to[i] = (Sample) from[i];
    }
}

struct RenderPlan
{
    juce::int64 length = 0; // samples in and out
    int latency = 0;        // leading output samples dropped, trailing silence fed
    int outputChannels = 0;
};

// Feeds length plus latency samples so the delayed tail comes out, and drops the first latency
// samples of output. Example: length 1000, latency 64 and block 512 give 1064 fed in blocks of
// 512, 512 and 40. The first block keeps 448 samples, so 448 + 512 + 40 = 1000 are written, the
// input's length.
template <typename Sample>
void renderSamples (FerrovoxProcessor& processor, juce::AudioFormatReader& input, juce::AudioFormatReader* sidechain,
                    juce::AudioFormatWriter& writer, const RenderPlan& plan, int blockSize, ProgressListener& progress)
{
    const int channels = bufferChannels (processor);
    // Allocated once; each block below is a view over it.
    juce::AudioBuffer<Sample> storage (channels, blockSize);
    // Two channels, the most a reader here can have; it is shared by INPUT and the side-chain, one
    // after the other.
    juce::AudioBuffer<float> readBuffer (2, blockSize);
    juce::AudioBuffer<float> writeBuffer (plan.outputChannels, blockSize);
    juce::MidiBuffer midi;

    const juce::int64 fed = plan.length + plan.latency;
    // The side-chain is cut at INPUT's length and reads as silence after its own end; without one
    // this is 0.
    const juce::int64 sidechainEnd = sidechain != nullptr ? std::min (plan.length, sidechain->lengthInSamples) : 0;

    for (juce::int64 position = 0; position < fed; position += blockSize)
    {
        const int count = (int) std::min<juce::int64> (blockSize, fed - position);
        // A view of `count` samples over the storage, so the last short block has its real size
        // without a new allocation.
        juce::AudioBuffer<Sample> block (storage.getArrayOfWritePointers(), channels, count);
        block.clear();

        readBlock (input, readBuffer, position, count, plan.length, "INPUT");
        copyIntoBus (processor, 0, readBuffer, (int) input.numChannels, block, count);
        if (sidechain != nullptr)
        {
            readBlock (*sidechain, readBuffer, position, count, sidechainEnd, "the side-chain file");
            copyIntoBus (processor, 1, readBuffer, (int) sidechain->numChannels, block, count);
        }

        processor.processBlock (block, midi);

        // How much of this block still falls within the leading latency; it is 0 once position
        // reaches the latency.
        const int skip = (int) std::clamp<juce::int64> (plan.latency - position, 0, count);
        const int kept = count - skip;
        if (kept > 0)
        {
            for (int ch = 0; ch < plan.outputChannels; ++ch)
            {
                const Sample* from = block.getReadPointer (processor.getChannelIndexInProcessBlockBuffer (false, 0, ch));
                float* to = writeBuffer.getWritePointer (ch);
                for (int i = 0; i < kept; ++i)
                    to[i] = (float) from[skip + i];
            }
            if (! writer.writeFromAudioSampleBuffer (writeBuffer, 0, kept))
                throw RenderError ("writing the output failed (disk full?)");
        }

        // Progress counts fed samples, latency included, so it reaches its total at the end of the
        // loop.
        progress.update (position + count, fed);
    }
}

// Reopens the temporary file as WAV and compares length, channel count and sample rate with the
// plan. A WAV header holds a whole number of Hz, so both rates are rounded before comparing.
void verifyWritten (const std::string& temporaryPath, const RenderPlan& plan, double sampleRate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> check (
        wav.createReaderFor (new juce::FileInputStream (juce::File (temporaryPath)), true));
    if (check == nullptr || check->lengthInSamples != plan.length || (int) check->numChannels != plan.outputChannels
        || juce::roundToInt (check->sampleRate) != juce::roundToInt (sampleRate))
        throw RenderError ("writing the output failed: the written file is incomplete");
}

// The stream and writer live in their own scope, so the file is closed before it is read back and
// committed. Any throw leaves the PendingFile uncommitted.
void renderFile (FerrovoxProcessor& processor, juce::AudioFormatReader& input, juce::AudioFormatReader* sidechain,
                 const Layout& layout, const RenderOptions& options, PendingFile& output, ProgressListener& progress)
{
    RenderPlan plan;
    plan.length = input.lengthInSamples;
    plan.latency = options.compensateLatency ? processor.getLatencySamples() : 0;
    plan.outputChannels = layout.outputChannels;

    {
        auto stream = std::make_unique<juce::FileOutputStream> (juce::File (output.temporaryPath()));
        if (stream->failedToOpen())
            throw RenderError ("cannot write '" + output.targetPath() + "': "
                               + stream->getStatus().getErrorMessage().toStdString());
        // Kept so the stream's status can still be checked after the writer has taken it.
        auto* rawStream = stream.get();

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (rawStream, layout.sampleRate, (unsigned int) layout.outputChannels, options.bits, {}, 0));
        if (writer == nullptr)
            throw RenderError ("cannot write a WAV file at " + std::to_string (layout.sampleRate) + " Hz");
        // Released only once the writer exists; if creating the writer fails, the unique_ptr still
        // holds the stream.
        stream.release(); // the writer owns it now

        if (options.precision == Precision::doublePrecision)
            renderSamples<double> (processor, input, sidechain, *writer, plan, options.blockSize, progress);
        else
            renderSamples<float> (processor, input, sidechain, *writer, plan, options.blockSize, progress);

        // Flushing before checking the status lets a failed write show here; verifyWritten then
        // checks the file as a whole.
        writer->flush();
        if (rawStream->getStatus().failed())
            throw RenderError ("writing the output failed: " + rawStream->getStatus().getErrorMessage().toStdString());
    }
    verifyWritten (output.temporaryPath(), plan, layout.sampleRate);
    output.commit();
}

// main stays null when there is no INPUT, and layout then keeps its state-only defaults.
struct Inputs
{
    std::unique_ptr<juce::AudioFormatReader> main;
    std::unique_ptr<juce::AudioFormatReader> sidechain;
    Layout layout;
};

// An empty path gives no readers and the default Layout. Output channels follow --channels, or
// else INPUT's count. The side-chain must run at INPUT's rate, and its own channel count sets the
// side-chain bus.
Inputs openInputs (const RenderOptions& options, const std::string& inputPath, std::ostream& warnings)
{
    Inputs inputs;
    if (inputPath.empty())
        return inputs;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    inputs.main = openAudio (formats, inputPath, "INPUT", warnings);
    auto& layout = inputs.layout;
    layout.sampleRate = inputs.main->sampleRate;
    layout.inputChannels = (int) inputs.main->numChannels;
    layout.outputChannels = options.outputChannels > 0 ? options.outputChannels : layout.inputChannels;

    if (! options.sidechainPath.empty())
    {
        inputs.sidechain = openAudio (formats, options.sidechainPath, "the side-chain file", warnings);
        const double rate = inputs.sidechain->sampleRate;
        if (! juce::approximatelyEqual (rate, layout.sampleRate))
            throw RenderError ("the side-chain file runs at " + juce::String (rate).toStdString() + " Hz but INPUT at "
                               + juce::String (layout.sampleRate).toStdString() + " Hz; resample one of them first");
        layout.sidechainChannels = (int) inputs.sidechain->numChannels;
    }
    return inputs;
}

// Checks the program number and turns each NAME=VALUE into a parameter index and normalised value.
// run calls this before any audio is opened, and once for every file of a batch.
std::vector<ResolvedSetting> resolveSettings (FerrovoxProcessor& processor, const RenderOptions& options)
{
    const ParameterCatalogue catalogue (processor);
    if (options.program)
        catalogue.checkProgram (*options.program);

    std::vector<ResolvedSetting> resolved;
    for (const auto& setting : options.settings)
        resolved.push_back (catalogue.resolve (setting));
    return resolved;
}

// ---------------------------------------------------------------------------------------------
// Several files

struct BatchFile
{
    std::string input;
    std::string output;
};

// Each output is DIR plus INPUT's file name with .wav: with DIR "out", "in/take.flac" gives
// "out/take.wav". Outputs are keyed by their lexically normalised path, so "a/take.flac" and
// "b/take.wav" clash and are refused. Every output is then compared with every INPUT and with the
// side-chain, state and save-state files.
std::vector<BatchFile> planBatch (const RenderOptions& options)
{
    namespace fs = std::filesystem;
    std::vector<BatchFile> files;
    std::map<std::string, std::string> inputOfOutput;
    for (const auto& input : options.batchInputs)
    {
        const auto output = (fs::path (options.outputDirectory) / fs::path (input).filename().replace_extension (".wav")).string();
        const auto [previous, added] = inputOfOutput.emplace (fs::path (output).lexically_normal().string(), input);
        if (! added)
            throw UsageError ("INPUT '" + previous->second + "' and '" + input + "' would both be written to '" + output + "'");
        files.push_back ({ input, output });
    }

    for (const auto& file : files)
    {
        for (const auto& input : options.batchInputs)
            if (isSameFile (file.output, input))
                throw UsageError ("the output '" + file.output + "' is the same file as INPUT '" + input + "'; refusing to overwrite it");
        for (const auto& [role, path] : { std::pair<std::string, std::string> { "--sidechain file", options.sidechainPath },
                                          { "--state file", options.statePath },
                                          { "--save-state file", options.saveStatePath } })
            if (! path.empty() && isSameFile (file.output, path))
                throw UsageError ("the output '" + file.output + "' is the same file as the " + role + " '" + path + "'");
    }
    return files;
}

// An existing folder is fine; the creation error counts only when the path is still not a
// directory, and its message is added when there is one.
void makeOutputDirectory (const std::string& path)
{
    std::error_code error;
    std::filesystem::create_directories (path, error);
    if (! std::filesystem::is_directory (path))
        throw RenderError ("cannot make the output folder '" + path + "'" + (error ? ": " + error.message() : ""));
}

// Everything a render shares with the others; the set-up lock serialises what a host does on
// its message thread (making, configuring, restoring and destroying processors), so that only
// the processing itself runs side by side, as it does in a host.
struct BatchContext
{
    const RenderOptions& options;
    // Null when no --state was given.
    const juce::MemoryBlock* state;
    const std::vector<ResolvedSetting>& settings;
    std::mutex setUpLock;
};

// The PendingFile is made and the inputs opened outside the lock. Making, configuring and setting
// up the processor happen under it, and rendering happens outside it. The processor is destroyed
// under the lock on both the normal and the failure path, and the exception is rethrown for the
// caller to record.
void renderBatchFile (BatchContext& context, const BatchFile& file, std::ostream& warnings, ProgressListener& progress)
{
    const auto& options = context.options;
    PendingFile output (file.output);
    const auto inputs = openInputs (options, file.input, warnings);

    std::unique_ptr<FerrovoxProcessor> processor;
    {
        const std::lock_guard<std::mutex> hold (context.setUpLock);
        processor = std::make_unique<FerrovoxProcessor>();
        configure (*processor, inputs.layout, options);
        applySettings (*processor, inputs.layout, options, context.state, context.settings);
    }
    try
    {
        renderFile (*processor, *inputs.main, inputs.sidechain.get(), inputs.layout, options, output, progress);
    }
    catch (...)
    {
        const std::lock_guard<std::mutex> hold (context.setUpLock);
        processor.reset();
        throw;
    }
    const std::lock_guard<std::mutex> hold (context.setUpLock);
    processor.reset();
}

// hardware_concurrency may give 0, hence the max with 1. An explicit --jobs is not capped by the
// core count, but every count is capped by the number of files. Example: 8 cores, no --jobs and 3
// files give min(8, 64) = 8, then 3.
int jobCount (const RenderOptions& options, std::size_t files)
{
    const int cores = std::max (1, (int) std::thread::hardware_concurrency());
    const int wanted = options.jobs > 0 ? options.jobs : std::min (cores, maxJobs);
    return std::max (1, std::min (wanted, (int) files));
}

// Planning and making the folder come first, so a name clash fails before any render. Each failure
// is stored under its file's index, so each slot is written by one thread only. After all threads
// join, any failure becomes one RenderError naming the failed files; the others have still been
// rendered.
void renderBatch (BatchContext& context, std::ostream& progressStream)
{
    const auto& options = context.options;
    const auto files = planBatch (options);
    makeOutputDirectory (options.outputDirectory);

    std::vector<std::string> names;
    for (const auto& file : files)
        names.push_back (file.input);
    BatchProgress display (progressStream, names, ! options.quiet);

    std::vector<std::string> failures (files.size());
    std::atomic<std::size_t> next { 0 };
    const auto work = [&] {
        // Each increment of the atomic hands out a distinct index; a thread stops at the first
        // index past the end.
        for (auto index = next++; index < files.size(); index = next++)
        {
            // Warnings are gathered per file and handed to the display with its result rather than
            // written as they occur.
            std::ostringstream warnings;
            BatchProgress::Listener progress (display, index);
            try
            {
                renderBatchFile (context, files[index], warnings, progress);
            }
            catch (const std::exception& e)
            {
                failures[index] = files[index].input + ": " + e.what();
            }
            display.finished (index, failures[index], warnings.str());
        }
    };

    const auto started = std::chrono::steady_clock::now();
    // The calling thread works too, so only jobs - 1 threads are started.
    const int jobs = jobCount (options, files.size());
    std::vector<std::thread> workers;
    for (int j = 1; j < jobs; ++j)
        workers.emplace_back (work);
    work();
    for (auto& worker : workers)
        worker.join();
    display.close();

    std::vector<std::string> failed;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (! failures[i].empty())
            failed.push_back (files[i].input);

    if (! failed.empty())
    {
        std::string list;
        for (const auto& name : failed)
            list += (list.empty() ? "" : ", ") + name;
        throw RenderError (std::to_string (failed.size()) + " of " + std::to_string (files.size()) + " files failed: " + list);
    }
    if (! options.quiet)
    {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        progressStream << "ferrovox-render: " << files.size() << (files.size() == 1 ? " file" : " files") << " rendered into '"
                       << options.outputDirectory << "' in " << juce::String (took.count(), 1) << " s on " << jobs
                       << (jobs == 1 ? " thread" : " threads") << std::endl;
    }
}
} // namespace

// Distinct files are checked before anything else. With --list-parameters and nothing else to do,
// run stops after the list. Settings are resolved against this processor and the state file is
// type-checked before any audio is read. In batch mode this processor is configured with the
// default Layout only to produce the --save-state file, after every file has rendered.
void run (const RenderOptions& options, std::ostream& out, std::ostream& progress)
{
    checkDistinctFiles (options);

    FerrovoxProcessor processor;
    if (options.listParameters)
    {
        out << ParameterCatalogue (processor).describe();
        if (! options.rendersAudio() && ! options.rendersBatch() && options.saveStatePath.empty())
            return;
    }

    const auto settings = resolveSettings (processor, options);

    // Created before any reading, so that an unwritable place fails at once.
    std::unique_ptr<PendingFile> output;
    if (options.rendersAudio())
        output = std::make_unique<PendingFile> (options.outputPath);

    std::unique_ptr<juce::MemoryBlock> state;
    if (! options.statePath.empty())
        state = std::make_unique<juce::MemoryBlock> (loadState (options.statePath, processor.getValueTreeState().state.getType()));

    if (options.rendersBatch())
    {
        BatchContext context { options, state.get(), settings, {} };
        renderBatch (context, progress);
        if (! options.saveStatePath.empty())
        {
            configure (processor, Layout(), options);
            applySettings (processor, Layout(), options, state.get(), settings);
            juce::MemoryBlock savedState;
            processor.getStateInformation (savedState);
            writeFileAtomically (options.saveStatePath, savedState.getData(), savedState.getSize());
        }
        return;
    }

    // With no INPUT, as for a state-only run, this gives no readers and the default Layout, and
    // the render below is skipped.
    const auto inputs = openInputs (options, options.inputPath, progress);
    const auto& layout = inputs.layout;

    configure (processor, layout, options);
    applySettings (processor, layout, options, state.get(), settings);

    juce::MemoryBlock savedState;
    // Captured straight after the settings, before any audio passes through. It is written only at
    // the end, so a render that throws leaves no state file.
    if (! options.saveStatePath.empty())
        processor.getStateInformation (savedState);

    if (inputs.main != nullptr)
    {
        // Progress is shown only for inputs longer than five seconds: at 48 kHz, more than 240,000
        // samples.
        FileProgress shown (progress, ! options.quiet && (double) inputs.main->lengthInSamples > progressAfterSeconds * layout.sampleRate);
        renderFile (processor, *inputs.main, inputs.sidechain.get(), layout, options, *output, shown);
    }

    if (! options.saveStatePath.empty())
        writeFileAtomically (options.saveStatePath, savedState.getData(), savedState.getSize());
}

} // namespace Quill::Render
