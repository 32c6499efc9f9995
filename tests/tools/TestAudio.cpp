/*
 * Helpers for the renderer's end-to-end tests. They build a repeatable test signal and write and
 * read it in several file formats through the framework's audio format classes. They also run the
 * built renderer binary as a child process. runRenderer and startRenderer share spawn, which forks
 * and execs the binary with a small fixed environment, standard input from /dev/null and the given
 * output descriptors. runRenderer waits and captures stdout and stderr through temporary files;
 * startRenderer leaves the child running with its output discarded.
 */
#include "TestAudio.h"

#include <cmath>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace RenderTest
{

juce::AudioBuffer<float> makeSignal (int channels, int length, double sampleRate, unsigned seed)
{
    juce::AudioBuffer<float> audio (channels, length);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    // Samples per burst: the envelope restarts every quarter second. At 48000 Hz a burst is 12000
    // samples. Sample 6000 is halfway through, with envelope e^-3 (about 0.05), falling to e^-6
    // (about 0.0025) just before the next burst.
    const double burst = 0.25 * sampleRate;

    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const double phaseInBurst = std::fmod (i, burst) / burst;
        const double envelope = std::exp (-6.0 * phaseInBurst);
        const double tone = 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t);
        // Drawn once per sample and shared by all channels. Channel 0 takes it as is and every
        // other channel takes it scaled by -0.7. The fixed seed makes equal arguments give an
        // identical buffer.
        const float hiss = noise (random);
        for (int ch = 0; ch < channels; ++ch)
            audio.setSample (ch, i, (float) (envelope * (tone + 0.3 * hiss * (ch == 0 ? 1.0 : -0.7))));
    }
    return audio;
}

void writeAudio (const std::filesystem::path& path, const juce::AudioBuffer<float>& audio, double sampleRate,
                 FileKind kind)
{
    // Every FileKind case sets a format; the bit depth follows the kind.
    std::unique_ptr<juce::AudioFormat> format;
    int bits = 32;
    switch (kind)
    {
        case FileKind::wavFloat:
            format = std::make_unique<juce::WavAudioFormat>();
            bits = 32;
            break;
        case FileKind::wav16:
            format = std::make_unique<juce::WavAudioFormat>();
            bits = 16;
            break;
        case FileKind::aiff24:
            format = std::make_unique<juce::AiffAudioFormat>();
            bits = 24;
            break;
        case FileKind::flac24:
            format = std::make_unique<juce::FlacAudioFormat>();
            bits = 24;
            break;
    }

    const juce::File file (path.string());
    // The old file is removed first because a FileOutputStream on an existing file writes after
    // its current end.
    file.deleteFile();
    auto* stream = new juce::FileOutputStream (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream, sampleRate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
    // On failure the writer has not taken the stream, so it is deleted here; on success the writer
    // owns it.
    if (writer == nullptr)
    {
        delete stream;
        throw std::runtime_error ("cannot write test file " + path.string());
    }
    // The writer is destroyed on return, which finishes the file.
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

Audio readAudio (const std::filesystem::path& path)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The reader's format is chosen from the file itself among the registered basic formats; null
    // means none could open it.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (path.string())));
    if (reader == nullptr)
        throw std::runtime_error ("cannot read " + path.string());

    Audio audio;
    audio.sampleRate = reader->sampleRate;
    audio.bitsPerSample = (int) reader->bitsPerSample;
    audio.floatingPoint = reader->usesFloatingPointData;
    audio.format = reader->getFormatName().toStdString();
    // The whole file is read in one go. The recorded bit depth, float flag and format name let
    // tests check how it was written.
    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    return audio;
}

std::string readBytes (const std::filesystem::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (in), {});
}

namespace
{
pid_t spawn (const std::vector<std::string>& arguments, const std::filesystem::path& folder, int outFd, int errFd)
{
    // FERROVOX_RENDER_BINARY is both argv[0] and the path execve runs.
    std::vector<std::string> all { FERROVOX_RENDER_BINARY };
    all.insert (all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv and envp point into the strings of all and environment. They are built before fork so
    // the child only makes system calls until execve.
    for (auto& a : all)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    // A fixed small environment: HOME is the run folder, so any lookup under HOME lands there, and
    // LANG=C fixes the locale.
    std::vector<std::string> environment { "PATH=/usr/bin:/bin", "HOME=" + folder.string(), "LANG=C" };
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    const std::string where = folder.string();
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // The child reads nothing: standard input comes from /dev/null, and output and errors go
        // to the descriptors given.
        const int nothing = ::open ("/dev/null", O_RDONLY);
        ::dup2 (nothing, 0);
        ::dup2 (outFd, 1);
        ::dup2 (errFd, 2);
        // Status 126 means the folder could not be entered and 127 that the binary could not be
        // started; runRenderer reports both as exit codes.
        if (::chdir (where.c_str()) != 0)
            ::_exit (126);
        ::execve (argv[0], argv.data(), envp.data());
        ::_exit (127);
    }
    // In the parent this is the child's id, or -1 if fork failed.
    return pid;
}
} // namespace

int startRenderer (const std::vector<std::string>& arguments, const std::filesystem::path& folder)
{
    // The parent's copy is closed after spawn returns; the child keeps its own duplicates as
    // stdout and stderr.
    const int nowhere = ::open ("/dev/null", O_WRONLY);
    const pid_t pid = spawn (arguments, folder, nowhere, nowhere);
    ::close (nowhere);
    // The caller must wait for or stop the process itself.
    return (int) pid;
}

RunResult runRenderer (const std::vector<std::string>& arguments, const std::filesystem::path& folder)
{
    // mkstemp replaces the XXXXXX in place, so these arrays then hold the real file names used to
    // read and remove the files.
    char outPattern[] = "/tmp/ferrovox-render-out-XXXXXX";
    char errPattern[] = "/tmp/ferrovox-render-err-XXXXXX";
    const int outFd = ::mkstemp (outPattern);
    const int errFd = ::mkstemp (errPattern);
    const pid_t pid = spawn (arguments, folder, outFd, errFd);

    RunResult result;
    int status = 0;
    ::waitpid (pid, &status, 0);
    // waitpid above blocks until the renderer ends. A signal sets crashed and leaves exitCode at
    // -1; a normal exit gives its status.
    result.crashed = WIFSIGNALED (status);
    result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    ::close (outFd);
    ::close (errFd);
    // Read by name after the descriptors are closed, then both files are removed.
    result.out = readBytes (outPattern);
    result.err = readBytes (errPattern);
    ::unlink (outPattern);
    ::unlink (errPattern);
    return result;
}

} // namespace RenderTest
