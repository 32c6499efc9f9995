// What each control does to the sound, measured from the outside wherever the ear would notice,
// through the probe where only the model's state shows it.

#include "EngineHarness.h"
#include "EngineProbe.h"
#include "FilterResponse.h"
#include "SignalTestUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using Probe = Quill::FerrovoxDspProbe;
using Quill::Control;
using Quill::FerrovoxDsp;
using Quill::indexOf;
using namespace SignalTest;

namespace
{
// Base rate for every engine in this file.
constexpr double rate = 44100.0;

using Signal = std::vector<std::vector<double>>;

Signal stereoSine (double frequency, double amplitude, size_t length)
{
    const auto s = sine (frequency, amplitude, rate, length);
    return { s, s };
}

struct Setting
{
    Control control;
    float value;
};

// Builds a fresh harness per call, so no state carries between settings. Settings are applied
// after prepare, so they land without gliding. The signal is processed in 512-sample blocks on the
// unbypassed path.
Signal render (const std::vector<Setting>& settings, const Signal& in)
{
    EngineHarness<double> h;
    h.prepare (rate, 512);
    for (const auto& s : settings)
        h.dsp.parameterChanged (indexOf (s.control), s.value);
    return h.run (in, 512);
}

// RMS over the second half only (from size/2 to size), so start-up transients and gain-reduction
// attack are left out. For example, with 22050 samples it measures 11025 to 22049.
double levelDecibels (const std::vector<double>& s)
{
    return decibels (rms (s, s.size() / 2, s.size()));
}
} // namespace

TEST (DspParameter, InputAndMakeUpSpanPlusMinus24Decibels)
{
    // At -60 dBFS the tubes are linear enough that the input gain shows one for one; make-up
    // comes after every nonlinearity and shows exactly.
    const auto in = stereoSine (1000.0, 0.001, 22050);
    // Takes the level at default settings as the zero point; each case is measured against it.
    const double reference = levelDecibels (render ({}, in)[0]);
    // Both controls map linearly in decibels over ±24 dB, -24 + 48 × value: 0.75 gives +12, 0.25
    // gives -12. Input allows 0.05 dB because the tubes are not perfectly linear.
    const struct
    {
        Control control;
        float value;
        double decibels;
        double tolerance;
    } cases[] = {
        { Control::makeUp, 0.0f, -24.0, 1.0e-9 },
        { Control::makeUp, 0.75f, 12.0, 1.0e-9 },
        { Control::makeUp, 1.0f, 24.0, 1.0e-9 },
        { Control::input, 0.25f, -12.0, 0.05 },
        { Control::input, 0.75f, 12.0, 0.05 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (levelDecibels (render ({ { c.control, c.value } }, in)[0]) - reference, c.decibels, c.tolerance)
            << Quill::infoFor (c.control).id << " " << c.value;
}

// What a typed quantity becomes: the unit conversions undo each other across every range.
TEST (DspParameter, EveryContinuousControlReadsBackItsValue)
{
    // Checks the 1001 evenly spaced normalized values 0, 0.001, … 1 through toUnit and back,
    // within 1e-12.
    constexpr int steps = 1000;
    for (const auto& info : Quill::controlTable)
    {
        // Choice controls have no continuous unit, so they are skipped.
        if (info.kind == Quill::ControlKind::choice)
            continue;
        for (int i = 0; i <= steps; ++i)
        {
            const float value = (float) i / (float) steps;
            EXPECT_NEAR (info.fromUnit (info.toUnit (value)), value, 1.0e-12) << info.id;
        }
    }
}

// The side-chain gain is -30 dB minus the displayed threshold. For example, a displayed -10 dB
// gives -30 - (-10) = -20 dB of side-chain gain.
TEST (DspParameter, SideChainGainAndDisplayedThresholdAddUpToMinus30Decibels)
{
    FerrovoxDsp dsp;
    dsp.prepareToPlay (rate, 512, 2, 2);
    for (const float value : { 0.0f, 0.3f, 0.5f, 1.0f })
    {
        dsp.parameterChanged (indexOf (Control::thresh), value);
        const double gain = decibels (Probe::target (dsp, Probe::Value::thresholdGain));
        EXPECT_NEAR (gain + Quill::ControlUnits::thresholdDecibels (value), -30.0, 1.0e-12) << value;
    }
}

// The release is the control voltage's fall once the detector stops conducting: a pure
// exponential whose time constant is the attack and release times added.
TEST (DspParameter, ReleaseTimeFromTheGainReductionStepResponse)
{
    // Attack maps to 0.01 to 0.1 s and release to 0.25 to 2.5 s. At release 0.5 that is 0.25 ×
    // 10^0.5 ≈ 0.79 s, the geometric midpoint; each expected time constant is attack plus release.
    const struct
    {
        float attack;
        float release;
        double seconds;
    } cases[] = {
        { 0.0f, 0.0f, 0.01 + 0.25 },
        { 0.0f, 1.0f, 0.01 + 2.5 },
        { 1.0f, 0.5f, 0.1 + 0.25 * std::sqrt (10.0) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "attack " << c.attack << " release " << c.release);
        EngineHarness<double> h;
        h.prepare (rate, 64);
        h.dsp.parameterChanged (indexOf (Control::thresh), 0.0f);
        h.dsp.parameterChanged (indexOf (Control::attack), c.attack);
        h.dsp.parameterChanged (indexOf (Control::release), c.release);
        // One second of a 0.5-amplitude 1 kHz tone with the threshold at 0 drives the detector
        // into gain reduction.
        h.run (stereoSine (1000.0, 0.5, 44100), 64);

        // Silence: after the side-chain filters empty, only the release acts.
        const Signal silence (2, std::vector<double> (64, 0.0));
        // 20 × 64 = 1280 samples of silence let the side-chain filters empty before timing starts.
        for (int i = 0; i < 20; ++i)
            h.run (silence, 64);
        const double start = Probe::controlVoltage (h.dsp, 0);
        // The control voltage is negative under reduction; this makes sure there is a fall to
        // time.
        ASSERT_LT (start, -0.01);
        int samples = 0;
        // One-sample blocks let the count resolve to a single sample.
        h.setBlockLength (1);
        // The voltage rises from its negative start toward 0. Counting stops once it passes start
        // / e, one time constant. The 10-second cap ends a stuck run.
        while (Probe::controlVoltage (h.dsp, 0) < start * std::exp (-1.0) && samples < 10 * (int) rate)
        {
            h.process (1);
            ++samples;
        }
        // Allows two samples of error, about 45 µs at 44.1 kHz.
        EXPECT_NEAR (samples / rate, c.seconds, 2.0 / rate);
    }
}

// The attack shapes how fast the gain reduction builds. Just above the threshold, where the
// loop's own gain does not hurry it, half the reduction takes about 10 ms at the fastest
// setting and several times longer at the slowest (100 ms nominal).
TEST (DspParameter, AttackTimeFromTheGainReductionStepResponse)
{
    // Runs one sample per call and records the control voltage after each sample of a half-second
    // burst. It returns the time until the voltage first reaches half its final (negative) value.
    const auto timeToHalfReduction = [] (float attack) {
        EngineHarness<double> h;
        h.prepare (rate, 1);
        h.dsp.parameterChanged (indexOf (Control::thresh), 0.7f);
        h.dsp.parameterChanged (indexOf (Control::attack), attack);
        const auto burst = stereoSine (1000.0, 0.3, 22050);
        std::vector<double> voltage;
        for (size_t i = 0; i < burst[0].size(); ++i)
        {
            h.channels[0][0] = burst[0][i];
            h.channels[1][0] = burst[1][i];
            h.process (1);
            voltage.push_back (Probe::controlVoltage (h.dsp, 0));
        }
        // Takes the last recorded voltage as the settled reduction.
        const double settled = voltage.back();
        size_t n = 0;
        // Voltages are negative, so values above 0.5 × settled have less than half the reduction.
        while (n < voltage.size() && voltage[n] > 0.5 * settled)
            ++n;
        return (double) n / rate;
    };
    const double fast = timeToHalfReduction (0.0f);
    const double slow = timeToHalfReduction (1.0f);
    // The fastest attack must halve in 5 to 15 ms and the slowest in 40 to 120 ms, at least five
    // times slower.
    EXPECT_GT (fast, 0.005);
    EXPECT_LT (fast, 0.015);
    EXPECT_GT (slow, 0.04);
    EXPECT_LT (slow, 0.12);
    EXPECT_GT (slow / fast, 5.0);
}

TEST (DspParameter, SideChainCornersFollowTheirScales)
{
    // The side-chain filters are evaluated at 4 × 44.1 kHz = 176.4 kHz.
    const double oversampled = 4.0 * rate;
    const struct
    {
        Control control;
        float value;
        // Both corners are log-scaled, so the middle value gives the geometric mean. For scHigh,
        // √(20 × 12000) = 20√600 ≈ 490 Hz; for scLow, √(100 × 20000) = 100√200 ≈ 1414 Hz.
        double hertz;
    } cases[] = {
        { Control::scHigh, 0.0f, 20.0 },
        { Control::scHigh, 0.5f, 20.0 * std::sqrt (600.0) },
        { Control::scHigh, 1.0f, 12000.0 },
        { Control::scLow, 0.0f, 100.0 },
        { Control::scLow, 0.5f, 100.0 * std::sqrt (200.0) },
        { Control::scLow, 1.0f, 20000.0 },
    };
    for (const auto& c : cases)
    {
        FerrovoxDsp dsp;
        dsp.prepareToPlay (rate, 512, 2, 2);
        dsp.parameterChanged (indexOf (c.control), c.value);
        const auto filter = c.control == Control::scHigh ? Probe::sideChainHighPass (dsp) : Probe::sideChainLowPass (dsp);
        // Each corner must sit at the half-power point within 0.01 dB.
        EXPECT_NEAR (FilterResponse::decibelsAt (filter, c.hertz, oversampled), FilterResponse::halfPowerDecibels, 0.01)
            << Quill::infoFor (c.control).id << " " << c.value;
    }
}

TEST (DspParameter, ListeningIgnoresInputMakeUpAndMixUntilItEnds)
{
    const auto in = stereoSine (3000.0, 0.3, 8192);
    const std::vector<Setting> listening { { Control::scListen, 1.0f }, { Control::thresh, 0.2f } };
    auto moved = listening;
    moved.insert (moved.end(), { { Control::input, 1.0f }, { Control::makeUp, 0.0f }, { Control::mix, 0.25f } });
    // While listening, moved input, make-up and mix must leave the output bit for bit unchanged.
    EXPECT_EQ (render (moved, in), render (listening, in));

    FerrovoxDsp dsp;
    dsp.prepareToPlay (rate, 512, 2, 2);
    for (const auto& s : moved)
        dsp.parameterChanged (indexOf (s.control), s.value);
    // Ending the listen; the values stored while listening must now take effect.
    dsp.parameterChanged (indexOf (Control::scListen), 0.0f);
    FerrovoxDsp direct;
    direct.prepareToPlay (rate, 512, 2, 2);
    for (const auto& s : moved)
        if (s.control != Control::scListen)
            direct.parameterChanged (indexOf (s.control), s.value);
    // The reference engine received the same values without ever listening, so the states must
    // match exactly.
    EXPECT_EQ (Probe::controlState (dsp), Probe::controlState (direct)) << "the stored values take over";
}

TEST (DspParameter, SwitchValuesActAsTheirChoice)
{
    // Out-of-range values clamp to the nearest choice: mode 3.0 acts as 1, vuMode 7 as 2 and -1 as
    // 0. In-range fractions settle on a neighbouring choice, such as 0.4 on 0 and 0.6 on 1.
    const struct
    {
        Control control;
        float value;
        float sameAs;
    } cases[] = {
        { Control::mode, 3.0f, 1.0f },
        { Control::mode, 0.4f, 0.0f },
        { Control::power, 0.7f, 1.0f },
        { Control::power, 0.3f, 0.0f },
        { Control::link, 0.6f, 1.0f },
        { Control::vuMode, 2.9f, 2.0f },
        { Control::vuMode, 7.0f, 2.0f },
        { Control::vuMode, -1.0f, 0.0f },
        { Control::scListen, 0.51f, 1.0f },
    };
    for (const auto& c : cases)
    {
        FerrovoxDsp a, b;
        a.prepareToPlay (rate, 512, 2, 2);
        b.prepareToPlay (rate, 512, 2, 2);
        a.parameterChanged (indexOf (c.control), c.value);
        b.parameterChanged (indexOf (c.control), c.sameAs);
        EXPECT_EQ (Probe::controlState (a), Probe::controlState (b)) << Quill::infoFor (c.control).id << " " << c.value;
    }

    FerrovoxDsp dsp;
    dsp.prepareToPlay (rate, 512, 2, 2);
    dsp.parameterChanged (indexOf (Control::power), 0.0f);
    // Read right after the change with no processing, so the meter must drop to 0 without waiting
    // for the needle filter.
    EXPECT_EQ (dsp.getMeterValue (0), 0.0) << "the needle drops at once when power goes off";
}

TEST (DspParameter, NonFiniteAndUnknownParametersChangeNothing)
{
    FerrovoxDsp dsp;
    dsp.prepareToPlay (rate, 512, 2, 2);
    const auto before = Probe::controlState (dsp);
    dsp.parameterChanged (indexOf (Control::input), std::numeric_limits<float>::quiet_NaN());
    dsp.parameterChanged (indexOf (Control::thresh), std::numeric_limits<float>::infinity());
    dsp.parameterChanged (indexOf (Control::vuMode), std::numeric_limits<float>::quiet_NaN());
    // Index numControls is one past the last control and -1 is below the first; neither may reach
    // any control.
    dsp.parameterChanged (Quill::numControls, 1.0f);
    dsp.parameterChanged (-1, 1.0f);
    EXPECT_EQ (Probe::controlState (dsp), before);
}

// Each program's level on loud noise (-10.5 dBFS), within a decibel of what it was voiced to:
// a control mapped wrongly, or a program row shifted, moves it further.
TEST (DspParameter, EveryFactoryProgramKeepsItsLevelOnNoise)
{
    // Entries must be in the same order as factoryPrograms and carry the same names.
    const struct
    {
        const char* name;
        double gain;
    } voiced[] = {
        { "Default", -0.4 },
        { "Slight Punch", -1.5 },
        { "Smack", -5.0 },
        { "Tough Limit", -8.7 },
        { "Sticky Glue", -4.1 },
        { "Vocal Tamer", -6.0 },
        { "Drum Group Tamer", -3.6 },
        { "Snare Drum", -1.2 },
        { "Bass Drum", -2.6 },
    };
    std::mt19937 rng (7);
    // Gaussian noise with a standard deviation of 0.3 has an RMS of about 0.3, 20 log10 0.3 ≈
    // -10.5 dBFS.
    std::normal_distribution<double> noise (0.0, 0.3);
    Signal in (2, std::vector<double> (44100));
    for (auto& ch : in)
        for (auto& s : ch)
            s = noise (rng);
    const double inputLevel = levelDecibels (in[0]);

    // A program added or removed without a voiced level fails here.
    ASSERT_EQ (std::size (voiced), Quill::factoryPrograms.size());
    for (size_t p = 0; p < Quill::factoryPrograms.size(); ++p)
    {
        const auto& program = Quill::factoryPrograms[p];
        // A reordered or renamed program fails here rather than being compared with the wrong
        // level.
        ASSERT_STREQ (program.name, voiced[p].name);
        std::vector<Setting> settings;
        for (int i = 0; i < program.numSettings; ++i)
            settings.push_back ({ program.settings[(size_t) i].control, program.settings[(size_t) i].value });
        const auto out = render (settings, in);
        for (const auto& ch : out)
        {
            for (const double s : ch)
                ASSERT_TRUE (std::isfinite (s) && std::abs (s) < 4.0) << program.name;
            // Each channel's gain must be within 1 dB of its voiced value.
            EXPECT_NEAR (levelDecibels (ch) - inputLevel, voiced[p].gain, 1.0) << program.name;
        }
    }
}

// Below 4 the result is (d + 4)², so -4 gives 0, 0 gives 16 and 3.5 gives 7.5² = 56.25. From 4 up
// it holds 64, including huge inputs.
TEST (DspRectifier, SquareLawBelowFourHeldFromFourUp)
{
    const struct
    {
        double d;
        double r;
    } cases[] = {
        { -4.0, 0.0 },
        { -3.0, 1.0 },
        { 0.0, 16.0 },
        { 3.5, 56.25 },
        { 4.0, 64.0 },
        { 10.0, 64.0 },
        { 1.0e300, 64.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Quill::rectify (c.d), c.r) << c.d;

    // Continuous at the boundary, and each half keeps its sign.
    EXPECT_NEAR (Quill::rectify (std::nextafter (4.0, 0.0)), Quill::rectify (4.0), 1.0e-12);
    // Steps of 1/8 over [-4, 20) cover both halves.
    for (double d = -4.0; d < 20.0; d += 0.125)
        EXPECT_GE (Quill::rectify (d), 0.0);
}
