/*
 * Provides the shared test harness: a virtual display and JUCE GUI for the whole run, synthetic
 * mouse input, an editor fixture, and picture comparison. JuceEnvironment sets up the display and
 * GUI once, before any test. EditorFixture points HOME at a temporary folder, owns the processor
 * and its editor, finds controls by component ID, and feeds audio blocks. Mouse sends events to a
 * component's desktop peer, so showOnDesktop or OnDesktop must come first. All Mouse objects share
 * one clock that only moves forward. The picture helpers compare images by channel difference and
 * by tile, save and check reference PNGs, and identify the filmstrip frame a control shows.
 */
#include "EditorTestSupport.h"

#include "VirtualDisplay.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace EditorTest
{

namespace
{

// One clock for every Mouse, always moving forward: gestures of different Mouse objects must
// never fall within one double-click interval by accident.
juce::int64& eventClock()
{
    // Set from the wall clock once. After that only Mouse methods move it, always forward.
    static juce::int64 clock = juce::Time::currentTimeMillis();
    return clock;
}
// Shared by prepare and processSine, so the processor is never given a block larger than it was
// prepared for.
constexpr int blockSize = 512;
} // namespace

void JuceEnvironment::SetUp()
{
    // The display is prepared before JUCE's GUI is initialised, and released only after it has
    // shut down.
    prepareVirtualDisplay();
    initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
}

void JuceEnvironment::TearDown()
{
    // X errors are counted and reported, but they do not fail the run.
    if (xErrorCount() > 0)
        std::cout << xErrorCount() << " X protocol errors were ignored during the run\n";
    initialiser.reset();
    releaseVirtualDisplay();
}

//==============================================================================
Mouse::Mouse (juce::Component& w)
    : window (w)
{
}

void Mouse::send (juce::Point<float> position, juce::ModifierKeys mods)
{
    auto* peer = window.getPeer();
    // ASSERT_NE returns from this function only. The event is then not sent, and the test records
    // a failure.
    ASSERT_NE (peer, nullptr) << "mouse events need the component on the desktop";
    // Kept for release, which always lets go at the last position sent.
    last = position;
    // Set globally so that code reading the current modifiers during the event sees the same
    // buttons as the event itself.
    juce::ModifierKeys::currentModifiers = mods;
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            eventClock());
}

void Mouse::moveTo (juce::Point<float> position)
{
    eventClock() += 10;
    // A move is always sent with no button down.
    buttons = {};
    send (position, buttons);
}

void Mouse::press (juce::Point<float> position, juce::ModifierKeys::Flags button)
{
    // The move first gives the component an enter or move event before the button goes down.
    moveTo (position);
    eventClock() += 10;
    buttons = juce::ModifierKeys (button);
    send (position, buttons);
}

void Mouse::dragTo (juce::Point<float> position)
{
    eventClock() += 10;
    // Keeps the buttons from the last press, so this is a drag while held and a plain move
    // otherwise.
    send (position, buttons);
}

void Mouse::release()
{
    eventClock() += 10;
    buttons = {};
    send (last, buttons);
}

void Mouse::click (juce::Point<float> position, juce::ModifierKeys::Flags button)
{
    // The 2000 ms jump puts this click well beyond any double-click interval after the previous
    // gesture. Inside a gesture, events are only 10 ms apart.
    eventClock() += 2000;
    press (position, button);
    release();
}

void Mouse::doubleClick (juce::Point<float> position)
{
    eventClock() += 2000;
    // The second button-down comes 30 ms after the first (release, move, down, 10 ms each), so the
    // pair counts as a double-click.
    press (position);
    release();
    press (position);
    release();
}

void Mouse::drag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys::Flags button, int steps)
{
    eventClock() += 2000;
    press (from, button);
    // The points are spread evenly and the last one is exactly `to`. With 4 steps from (35, 35) to
    // (35, 10), y goes 28.75, 22.5, 16.25, 10.
    for (int i = 1; i <= steps; ++i)
        dragTo (from + (to - from) * ((float) i / (float) steps));
    release();
}

//==============================================================================
void EditorFixture::SetUp()
{
    // Settings live in the user's application-data folder; never touch the real one.
    home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("ferrovox-home", "");
    home.createDirectory();
    // Both variables point into the temporary folder, so the application-data folder that
    // writeSettingsFile resolves lies inside it.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    processor = std::make_unique<Quill::FerrovoxProcessor>();
}

void EditorFixture::TearDown()
{
    // Open menus are dismissed first. The editor is destroyed before the processor it came from.
    // The message loop then handles whatever its destruction posted. The global scale factor is
    // reset in case a test changed it. Finally the temporary home is removed.
    juce::PopupMenu::dismissAllActiveMenus();
    editor.reset();
    runMessageLoop (20);
    processor.reset();
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    home.deleteRecursively();
}

void EditorFixture::writeSettingsFile (const juce::String& text) const
{
    // Resolved under the application-data folder that SetUp redirected, never the real one.
    const auto file = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                          .getChildFile ("Quillmore/settings.json");
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
}

Quill::FerrovoxEditor& EditorFixture::makeEditor()
{
    // Any previous editor is destroyed by reset when the new one takes its place.
    editor.reset (dynamic_cast<Quill::FerrovoxEditor*> (processor->createEditor()));
    return *editor;
}

void EditorFixture::showOnDesktop()
{
    // Creates the peer that Mouse::send requires. The 50 ms loop lets the window appear before
    // events arrive.
    editor->addToDesktop (0);
    editor->setVisible (true);
    runMessageLoop (50);
}

juce::RangedAudioParameter& EditorFixture::parameter (const char* id) const
{
    return *processor->getValueTreeState().getParameter (id);
}

int EditorFixture::choice (const char* id) const
{
    // The cast to a reference throws std::bad_cast if the parameter is not a choice parameter.
    return dynamic_cast<juce::AudioParameterChoice&> (parameter (id)).getIndex();
}

void EditorFixture::setParameter (const char* id, float normalised)
{
    parameter (id).setValueNotifyingHost (normalised);
    // setValueNotifyingHost is followed by 20 ms of message loop, so the editor's asynchronous
    // update has landed before a test checks the control.
    runMessageLoop (20);
}

void EditorFixture::runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

juce::Image EditorFixture::snapshot() const
{
    // Includes the children, at scale 1, so pixel coordinates match component bounds.
    return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
}

juce::Component* EditorFixture::findById (const juce::String& id) const
{
    // Searches only the editor's direct children and returns null when no ID matches.
    for (auto* child : editor->getChildren())
        if (child->getComponentID() == id)
            return child;
    return nullptr;
}

Quill::Knob& EditorFixture::knob (const char* id) const
{
    auto* k = control<Quill::Knob> (id);
    if (k == nullptr)
        throw std::runtime_error (std::string ("no knob ") + id);
    return *k;
}

Quill::Toggle& EditorFixture::toggle (const char* id) const
{
    auto* t = control<Quill::Toggle> (id);
    if (t == nullptr)
        throw std::runtime_error (std::string ("no toggle ") + id);
    return *t;
}

Quill::ThreeWaySwitch& EditorFixture::vuLever() const
{
    auto* lever = control<Quill::ThreeWaySwitch> ("VU Mode");
    if (lever == nullptr)
        throw std::runtime_error ("no VU Mode lever");
    return *lever;
}

Quill::ImageMeter& EditorFixture::needle() const
{
    // The needle is the meter registered at index 0. A different meter type there also throws.
    auto* meter = dynamic_cast<Quill::ImageMeter*> (editor->getMeter (0));
    if (meter == nullptr)
        throw std::runtime_error ("no needle under meter index 0");
    return *meter;
}

juce::Point<float> EditorFixture::centreOf (const juce::Component& c) const
{
    // The result is in the parent's coordinates. For the editor's direct children, these are the
    // editor coordinates that a Mouse on the editor uses.
    return c.getBounds().toFloat().getCentre();
}

bool EditorFixture::aboutIsShown() const
{
    // Shown means the about panel is the last, topmost child.
    return editor->getIndexOfChildComponent (&editor->partsForTests().about) == editor->getNumChildComponents() - 1;
}

void EditorFixture::prepare (double rate)
{
    // Stored because processSine needs the rate to compute its phase step.
    sampleRate = rate;
    processor->prepareToPlay (sampleRate, blockSize);
}

void EditorFixture::processSilence (double seconds)
{
    // A zero peak gives zero samples but still advances sinePhase.
    processSine (0.0f, 1000.0, seconds);
}

void EditorFixture::processSine (float peak, double frequency, double seconds)
{
    const int channels = juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    // Phase per sample. For 1000 Hz at 48000 Hz it is 2π/48 ≈ 0.131 rad. sinePhase carries over
    // between calls, so consecutive calls join without a jump.
    const auto step = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    // Rounded up, so at least the requested time is processed. For 0.5 s at 48000 Hz: 24000 / 512
    // = 46.875, which becomes 47 blocks.
    const int blocks = (int) std::ceil (seconds * sampleRate / blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        // Cleared so any channels beyond the two written below stay silent.
        buffer.clear();
        for (int i = 0; i < blockSize; ++i)
        {
            const auto sample = (float) (peak * std::sin (sinePhase));
            sinePhase += step;
            buffer.setSample (0, i, sample);
            buffer.setSample (1, i, sample);
        }
        processor->processBlock (buffer, midi);
    }
}

//==============================================================================
juce::File outputFolder()
{
    auto folder = juce::File (FERROVOX_TEST_OUTPUT_DIR);
    folder.createDirectory();
    return folder;
}

bool savePng (const juce::Image& image, const juce::File& file)
{
    // Deleted first because a JUCE FileOutputStream appends to an existing file, which would leave
    // old bytes behind.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

PictureDifference comparePictures (const juce::Image& a, const juce::Image& b)
{
    PictureDifference result;
    // If the sizes differ or the image is null, the default result comes back with sameSize false,
    // and describe reports the size mismatch.
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight() || a.isNull())
        return result;
    result.sameSize = true;

    constexpr int tile = PictureDifference::tileSize;
    // Rounds up, so a partial tile on the right or bottom edge still gets its own counter.
    const int tilesAcross = (a.getWidth() + tile - 1) / tile;
    const int tilesDown = (a.getHeight() + tile - 1) / tile;
    std::vector<int> offInTile ((size_t) (tilesAcross * tilesDown), 0);

    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    double sums[4] {};
    juce::int64 off = 0;
    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto ca = pa.getPixelColour (x, y);
            const auto cb = pb.getPixelColour (x, y);
            const int d[4] = { std::abs (ca.getRed() - cb.getRed()), std::abs (ca.getGreen() - cb.getGreen()),
                               std::abs (ca.getBlue() - cb.getBlue()), std::abs (ca.getAlpha() - cb.getAlpha()) };
            bool pixelOff = false;
            for (int c = 0; c < 4; ++c)
            {
                sums[c] += d[c];
                // A pixel counts as off when any channel, alpha included, differs by more than 16
                // out of 255.
                pixelOff = pixelOff || d[c] > 16;
            }
            if (pixelOff)
            {
                ++off;
                ++offInTile[(size_t) ((y / tile) * tilesAcross + x / tile)];
            }
        }
    }

    const double count = (double) a.getWidth() * a.getHeight();
    for (const double s : sums)
        result.meanAbsoluteDifference = juce::jmax (result.meanAbsoluteDifference, s / count);
    result.fractionOff = (double) off / count;

    for (int ty = 0; ty < tilesDown; ++ty)
    {
        for (int tx = 0; tx < tilesAcross; ++tx)
        {
            // Edge tiles are measured against their real area, so a small partial tile fully off
            // scores 1, just like a full tile.
            const int w = juce::jmin (tile, a.getWidth() - tx * tile);
            const int h = juce::jmin (tile, a.getHeight() - ty * tile);
            const double fraction = offInTile[(size_t) (ty * tilesAcross + tx)] / (double) (w * h);
            // Strictly greater: among equally bad tiles the first in row order is kept. If no
            // pixel is off, worstTile keeps its default.
            if (fraction > result.worstTileFractionOff)
            {
                result.worstTileFractionOff = fraction;
                result.worstTile = { tx * tile, ty * tile };
            }
        }
    }
    return result;
}

juce::String PictureDifference::describe() const
{
    if (! sameSize)
        return "the sizes differ";
    return "mean difference " + juce::String (meanAbsoluteDifference, 3) + ", " + juce::String (fractionOff * 100.0, 3)
           + " % of pixels off, worst tile at " + worstTile.toString() + " with " + juce::String (worstTileFractionOff * 100.0, 1)
           + " % off";
}

namespace
{
// Off pixels in red over a faded copy of the picture, for a person to look at.
juce::Image differencePicture (const juce::Image& picture, const juce::Image& reference)
{
    juce::Image result (juce::Image::ARGB, picture.getWidth(), picture.getHeight(), true);
    for (int y = 0; y < picture.getHeight(); ++y)
    {
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto a = picture.getPixelAt (x, y);
            const auto b = reference.getPixelAt (x, y);
            // Only colour is compared here, not alpha. The threshold of 16 matches the one
            // comparePictures uses.
            const int d = juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                      std::abs (a.getBlue() - b.getBlue()));
            result.setPixelAt (x, y, d > 16 ? juce::Colours::red : a.withMultipliedAlpha (0.3f));
        }
    }
    return result;
}
} // namespace

void expectMatchesReference (const juce::Image& picture, const juce::String& name)
{
    const auto rendered = outputFolder().getChildFile (name + ".png");
    // The rendered picture is always written, pass or fail, so it can be looked at.
    EXPECT_TRUE (savePng (picture, rendered)) << rendered.getFullPathName();

    const auto reference = juce::File (FERROVOX_EDITOR_REFERENCE_DIR).getChildFile (name + ".png");
    const auto* record = std::getenv ("FERROVOX_WRITE_REFERENCES");
    // With the variable set to exactly "1", the picture becomes the new reference and no
    // comparison is made.
    if (record != nullptr && juce::String (record) == "1")
    {
        reference.getParentDirectory().createDirectory();
        ASSERT_TRUE (savePng (picture, reference)) << reference.getFullPathName();
        std::cout << "recorded " << reference.getFullPathName() << ": look at it before committing it\n";
        return;
    }

    ASSERT_TRUE (reference.existsAsFile())
        << "no reference picture " << reference.getFullPathName() << ". Look at " << rendered.getFullPathName()
        << "; if it is right, record it with FERROVOX_WRITE_REFERENCES=1 and commit it.";

    // Both pictures are converted to ARGB, so the pixel format of the loaded PNG does not affect
    // the comparison.
    const auto expected = juce::ImageFileFormat::loadFrom (reference).convertedToFormat (juce::Image::ARGB);
    const auto actual = picture.convertedToFormat (juce::Image::ARGB);
    const auto difference = comparePictures (actual, expected);
    if (difference.isSmall())
        return;

    const auto diffFile = outputFolder().getChildFile (name + "-difference.png");
    // A difference picture needs both images at the same size. If the sizes differ, only the
    // description is reported.
    if (difference.sameSize)
        savePng (differencePicture (actual, expected), diffFile);
    ADD_FAILURE() << name << " differs from its reference: " << difference.describe() << ". See "
                  << rendered.getFullPathName() << " and " << diffFile.getFullPathName();
}

juce::Image renderFrame (const juce::Image& strip, int frameCount, int frame, int width, int height)
{
    juce::Image picture (juce::Image::ARGB, width, height, true);
    juce::Graphics g (picture);
    // The frames are stacked vertically and divided by integer division. For a strip 303 pixels
    // tall with 3 frames, each frame is 101 pixels, and frame 2 starts at y = 202.
    const int frameHeight = strip.getHeight() / frameCount;
    // The frame is scaled to the picture's size, so a control drawn at a different size can still
    // be matched.
    g.drawImage (strip, 0, 0, width, height, 0, frame * frameHeight, strip.getWidth(), frameHeight);
    return picture;
}

FrameMatch closestFrame (const juce::Image& picture, const juce::Image& strip, int frameCount)
{
    FrameMatch best;
    for (int k = 0; k < frameCount; ++k)
    {
        const auto candidate = renderFrame (strip, frameCount, k, picture.getWidth(), picture.getHeight());
        const auto d = comparePictures (picture, candidate).meanAbsoluteDifference;
        // Strictly less: when two frames match equally well, the lower index wins.
        if (best.frame < 0 || d < best.meanAbsoluteDifference)
            best = { k, d };
    }
    return best;
}

juce::Image pictureOf (juce::Component& c)
{
    // A snapshot of the component alone, without what lies behind it, at scale 1 and in ARGB to
    // match renderFrame.
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
}

} // namespace EditorTest

namespace
{
// Registered during static initialisation, before main runs the tests. Google Test takes ownership
// of the environment object.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new EditorTest::JuceEnvironment);
} // namespace
