/*
 * Checks the plain-text plugin information report line by line: for each wrapper format, before
 * and after prepareToPlay, with the side-chain bus on and off, and across sample rates that are
 * not whole numbers. expectedLines builds the eleven lines the report should have, and takes the
 * OS line from the framework's SystemStats queries, so the expectation follows whatever machine
 * runs the tests. ScopedWrapperType must surround only the processor's construction, since the
 * next-plugin type is read when a processor is made. The last test drives the menu item and checks
 * that the message box text is exactly the report.
 */
#include "MenuTestSupport.h"

#include "shared/gui/InfoReport.h"

using namespace MenuTest;

namespace
{
// Registering the environment makes GoogleTest run JuceEnvironment::SetUp before the first test in
// this binary and TearDown after the last.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

// formatName is both the expected text after "Format: " and the suffix of the generated test name.
struct WrapperCase
{
    juce::AudioProcessor::WrapperType type;
    const char* formatName;
};

// The formats we build, and the one a processor made outside any wrapper reports.
const WrapperCase wrapperCases[] = {
    { juce::AudioProcessor::wrapperType_VST3, "VST3" },
    { juce::AudioProcessor::wrapperType_LV2, "LV2" },
    { juce::AudioProcessor::wrapperType_Standalone, "Standalone" },
    { juce::AudioProcessor::wrapperType_Undefined, "Undefined" },
};

// Queried fresh on each call, e.g. "OS: Linux (<model> <vendor>)", so the expected line matches
// the CPU of the machine the tests run on.
juce::String systemLine()
{
    return "OS: " + juce::SystemStats::getOperatingSystemName() + " (" + juce::SystemStats::getCpuModel() + " "
           + juce::SystemStats::getCpuVendor() + ")";
}

// Splitting on "\n" keeps the empty lines that separate the report's groups, which the blank
// entries in expectedLines rely on.
juce::StringArray linesOf (const juce::String& text)
{
    juce::StringArray lines;
    lines.addTokens (text, "\n", {});
    return lines;
}

// The other tests index into this layout: 8 is the channel line, 9 the block size and 10 the
// sample rate. channels is "inputs-outputs", e.g. "4-2" with the side chain enabled.
juce::StringArray expectedLines (const char* format, const juce::String& channels, int block, int rate)
{
    return { "Plugin: Ferrovox",
             "Version: 3.0.0 BUILD 336",
             juce::String ("Format: ") + format,
             "",
             systemLine(),
             "",
             "Host: Unknown",
             "",
             "Channel Config: " + channels,
             "Blocksize: " + juce::String (block) + " Samples",
             "Samplerate: " + juce::String (rate) + " Hz" };
}

// Tags the next constructed processor with the given type and sets it back to Undefined on scope
// exit, so later processors in the same process are not tagged with a stale format.
struct ScopedWrapperType
{
    explicit ScopedWrapperType (juce::AudioProcessor::WrapperType type) { juce::AudioProcessor::setTypeOfNextNewPlugin (type); }
    ~ScopedWrapperType() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined); }
};

struct InfoReportFormat : MenuFixture, ::testing::WithParamInterface<WrapperCase>
{
};

struct InfoReport : MenuFixture
{
};
} // namespace

TEST_P (InfoReportFormat, PreparedProcessorLineByLine)
{
    const auto& c = GetParam();
    std::unique_ptr<Quill::FerrovoxProcessor> processor;
    {
        // The scope closes right after construction, so the type is back to Undefined before
        // prepareToPlay and before any other test makes a processor.
        const ScopedWrapperType wrapper (c.type);
        processor = std::make_unique<Quill::FerrovoxProcessor>();
    }
    // ASSERT rather than EXPECT: if the type did not take, comparing the Format line would tell
    // nothing.
    ASSERT_EQ (processor->wrapperType, c.type);

    processor->prepareToPlay (48000.0, 512);
    // The channel counts are read from the processor, not hard-coded, because they follow its
    // current bus layout.
    const auto channels = juce::String (processor->getTotalNumInputChannels()) + "-"
                          + juce::String (processor->getTotalNumOutputChannels());
    EXPECT_EQ (linesOf (Quill::buildPluginInfoReport (Quill::makeProductInfo(), *processor)), expectedLines (c.formatName, channels, 512, 48000));
}

// Each case gets a test named after its format, e.g.
// Wrappers/InfoReportFormat.PreparedProcessorLineByLine/VST3.
INSTANTIATE_TEST_SUITE_P (Wrappers, InfoReportFormat, ::testing::ValuesIn (wrapperCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.formatName); });

// An unprepared processor, made outside any wrapper, reports "0-0" channels, a zero block size, a
// zero rate and the Undefined format.
TEST_F (InfoReport, BeforePreparationShowsZeros)
{
    auto& processor = makeProcessor();
    EXPECT_EQ (linesOf (Quill::buildPluginInfoReport (Quill::makeProductInfo(), processor)), expectedLines ("Undefined", "0-0", 0, 0));
}

TEST_F (InfoReport, SideChainCountsAsInputChannels)
{
    auto& processor = makeProcessor();
    // Two input buses with the second enabled: two main plus two side-chain inputs give the "4-2"
    // checked below.
    ASSERT_EQ (processor.getBusCount (true), 2);
    ASSERT_TRUE (processor.getBus (true, 1)->isEnabled());
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (linesOf (Quill::buildPluginInfoReport (Quill::makeProductInfo(), processor))[8], "Channel Config: 4-2");

    // Main buses only.
    ASSERT_TRUE (processor.getBus (true, 1)->enable (false));
    // Prepared again after the layout change, so the second report reads the main buses only.
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (linesOf (Quill::buildPluginInfoReport (Quill::makeProductInfo(), processor))[8], "Channel Config: 2-2");
}

TEST_F (InfoReport, SampleRateIsCutToWholeHertz)
{
    // Rates are cut, not rounded: 88200.5 gives 88200 and 47999.999 gives 47999.
    const std::pair<double, const char*> rates[] = {
        { 44100.0, "Samplerate: 44100 Hz" },
        { 88200.5, "Samplerate: 88200 Hz" },
        { 47999.999, "Samplerate: 47999 Hz" },
        { 192000.0, "Samplerate: 192000 Hz" },
        { 22050.0, "Samplerate: 22050 Hz" },
    };
    auto& processor = makeProcessor();
    for (const auto& [rate, line] : rates)
    {
        processor.prepareToPlay (rate, 256);
        const auto lines = linesOf (Quill::buildPluginInfoReport (Quill::makeProductInfo(), processor));
        // Streaming the rate names the failing case in the failure output.
        EXPECT_EQ (lines[10], line) << rate;
        EXPECT_EQ (lines[9], "Blocksize: 256 Samples");
    }
}

TEST_F (InfoReport, TextEndsRightAfterHertz)
{
    auto& processor = makeProcessor();
    processor.prepareToPlay (96000.0, 64);
    const auto report = Quill::buildPluginInfoReport (Quill::makeProductInfo(), processor);
    // The report has no trailing newline, uses "\n" only and starts with the header at index 0.
    EXPECT_TRUE (report.endsWith ("\nSamplerate: 96000 Hz")) << report;
    EXPECT_FALSE (report.containsChar ('\r'));
    EXPECT_EQ (report.indexOf ("Plugin: Ferrovox\nVersion: 3.0.0 BUILD 336\nFormat: "), 0);
}

TEST_F (InfoReport, LinuxFactsComeFromTheFramework)
{
    // Pins the platform, so the OS line in the other tests is a Linux one and its CPU model part
    // is never empty.
    EXPECT_EQ (juce::SystemStats::getOperatingSystemName(), "Linux");
    EXPECT_TRUE (juce::SystemStats::getCpuModel().isNotEmpty());
}

TEST_F (InfoReport, MenuItemShowsItInAMessageBoxTitledWithTheProduct)
{
    auto& editor = makeEditor();
    editor.getBaseProcessor().prepareToPlay (44100.0, 128);
    editor.getMenu().menuAction (Quill::Menu::showPluginInfo);

    // Exactly one message per pick; the second pick at the end shows that the item works again
    // rather than being shown only once.
    ASSERT_EQ (log.messages.size(), 1u);
    EXPECT_EQ (log.messages[0].icon, juce::MessageBoxIconType::NoIcon);
    EXPECT_EQ (log.messages[0].title, "Ferrovox");
    // The text equals a freshly built report for the same product info and processor, so the menu
    // adds nothing around it.
    EXPECT_EQ (log.messages[0].message, Quill::buildPluginInfoReport (editor.getProductInfo(), editor.getBaseProcessor()));
    EXPECT_TRUE (log.messages[0].message.startsWith ("Plugin: Ferrovox"));

    editor.getMenu().menuAction (Quill::Menu::showPluginInfo);
    EXPECT_EQ (log.messages.size(), 2u);
}
