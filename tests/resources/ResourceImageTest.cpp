/*
 * Decodes the plug-in's images and the shared images through the framework's image cache. Each is
 * checked against a table of expected pixel sizes, frame heights and frame counts, and the
 * see-through controls must have a pixel with alpha below 255 in frame 0. A global test
 * environment starts the GUI framework once before all tests and shuts it down afterwards. lookUp
 * picks the table, and decode turns a missing resource into an invalid image so the checks report
 * it. A last test loads the embedded typeface from memory.
 */
#include "CommonBinaryData.h"
#include "PluginBinaryData.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace
{
// Registered once per process, because the GUI initialiser must be alive while any image or
// typeface is created.
struct JuceEnvironment : ::testing::Environment
{
    void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override
    {
        // Releases cached images before the initialiser goes, so nothing decoded outlives the
        // framework.
        juce::ImageCache::releaseUnusedImages();
        initialiser.reset();
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

// GoogleTest takes ownership of the environment. The variable exists only so the registration runs
// during static initialisation.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

enum class From
{
    plugin,
    common
};

const char* lookUp (From table, const char* identifier, int& size)
{
    return table == From::plugin ? PluginBinaryData::getNamedResource (identifier, size)
                                 : CommonBinaryData::getNamedResource (identifier, size);
}

// Decoded the way the editor does it, through the framework's image cache.
juce::Image decode (From table, const char* identifier)
{
    int size = 0;
    const char* data = lookUp (table, identifier, size);
    if (data == nullptr)
        return {};
    return juce::ImageCache::getFromMemory (data, size);
}

// Describes a vertical filmstrip whose height is frameHeight * frames; for KnobALeft that is 142 *
// 101 = 14342. transparent marks images whose first frame must show through.
struct Filmstrip
{
    From table;
    const char* identifier;
    int width;
    int height;
    int frameHeight;
    int frames;
    bool transparent;
};

const Filmstrip filmstrips[] = {
    { From::plugin, "About_png", 2560, 700, 700, 1, false },
    { From::plugin, "Background_png", 2560, 700, 700, 1, false },
    { From::plugin, "BackgroundOff_png", 2560, 700, 700, 1, false },
    { From::plugin, "KnobALeft_png", 142, 14342, 142, 101, true },
    { From::plugin, "KnobARight_png", 142, 14342, 142, 101, true },
    { From::plugin, "KnobBLeft_png", 172, 17372, 172, 101, true },
    { From::plugin, "KnobBRight_png", 172, 17372, 172, 101, true },
    { From::plugin, "SwitchLink_png", 88, 176, 88, 2, true },
    { From::plugin, "SwitchMode_png", 88, 176, 88, 2, true },
    { From::plugin, "SwitchPower_png", 88, 176, 88, 2, true },
    { From::plugin, "SwitchSCListen_png", 88, 176, 88, 2, true },
    { From::plugin, "SwitchVUMeter_png", 88, 264, 88, 3, true },
    { From::plugin, "VUNeedle_png", 246, 15756, 156, 101, true },
    { From::common, "banner_png", 342, 108, 54, 2, false },
    { From::common, "settings_png", 46, 108, 54, 2, false },
};

bool frameHasTransparency (const juce::Image& image, int frameHeight)
{
    // Reads only the top frameHeight rows, that is frame 0. The caller makes sure the image is at
    // least that tall.
    const juce::Image::BitmapData pixels (image, 0, 0, image.getWidth(), frameHeight);
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (pixels.getPixelColour (x, y).getAlpha() < 255)
                return true;
    return false;
}

void checkSizeAndFrames (const Filmstrip& f)
{
    const auto image = decode (f.table, f.identifier);
    ASSERT_TRUE (image.isValid()) << "missing or not decodable";
    EXPECT_EQ (image.getWidth(), f.width);
    EXPECT_EQ (image.getHeight(), f.height);
    // Asserted rather than expected, so the frame count below is computed only on whole frames;
    // for VUNeedle that is 15756 / 156 = 101.
    ASSERT_EQ (image.getHeight() % f.frameHeight, 0) << "frames of unequal height";
    EXPECT_EQ (image.getHeight() / f.frameHeight, f.frames);
}

void checkSeeThrough (const Filmstrip& f)
{
    const auto image = decode (f.table, f.identifier);
    ASSERT_TRUE (image.isValid()) << "missing or not decodable";
    EXPECT_TRUE (image.hasAlphaChannel());
    // Guards the pixel scan, whose bitmap spans frameHeight rows.
    ASSERT_GE (image.getHeight(), f.frameHeight);
    EXPECT_TRUE (frameHasTransparency (image, f.frameHeight)) << "frame 0 is opaque everywhere";
}

TEST (ResourceImages, EveryImageHasItsPixelSizeAndWholeFrames)
{
    for (const auto& f : filmstrips)
    {
        SCOPED_TRACE (f.identifier);
        checkSizeAndFrames (f);
    }
}

TEST (ResourceImages, ControlsAndNeedleAreSeeThrough)
{
    for (const auto& f : filmstrips)
    {
        if (! f.transparent)
            continue;
        SCOPED_TRACE (f.identifier);
        checkSeeThrough (f);
    }
}

TEST (ResourceImages, TheVersionLabelTypefaceLoads)
{
    int size = 0;
    const char* data = CommonBinaryData::getNamedResource ("source_sans_pro_otf", size);
    ASSERT_NE (data, nullptr);
    // Builds the typeface from the embedded bytes. A positive width for a sample string shows that
    // glyphs were actually loaded.
    const auto typeface = juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
    ASSERT_NE (typeface, nullptr);
    EXPECT_FALSE (typeface->getName().isEmpty());
    EXPECT_GT (typeface->getStringWidth ("3.0.0"), 0.0f);
}
} // namespace
