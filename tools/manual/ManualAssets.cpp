// Makes the manual's pictures and tables from the plug-in itself, without opening a window: the
// front panel as a host shows it, the settings menu as the framework draws it, and the factory
// programs as the controls display them. Whatever the plug-in changes, the manual follows.
#include "CommandLine.h"
#include "product/Editor.h"
#include "product/Parameters.h"
#include "product/Processor.h"
#include "shared/base_processor/ParameterText.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>

namespace
{
// Upper bound for --scale, checked in main; at 4 each picture is four times the editor's size in
// each direction.
constexpr double maxScale = 4.0;

// Returns the status it is given, so a caller can write `return usage()`; --help passes std::cout
// and 0, while a run with no outputs prints to stderr with the usage exit status.
int usage (std::ostream& out = std::cerr, int status = Quill::CommandLine::usageExitStatus)
{
    out << "Usage: ferrovox-manual-assets [--panel PNG] [--menu PNG] [--meter PNG] [--programs MD] [--scale S]\n"
           "  --panel PNG      the front panel with the factory defaults\n"
           "  --menu PNG       the settings menu with its \"GUI Size\" sub-menu open\n"
           "  --meter PNG      the VU meter at rest and while compressing, in GR mode\n"
           "  --programs MD    a Markdown table of the factory programs\n"
           "  --scale S        pictures at S times the editor's size (default 2)\n";
    return status;
}

// The editor reads the user's settings; the pictures must not depend on them.
juce::File useEmptyHome()
{
    // A fresh, never-used folder under the temp directory, so leftovers of an earlier run cannot
    // leak in; main deletes it when all pictures are written.
    auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("ferrovox-manual-home", "");
    home.createDirectory();
    // main calls this before the JUCE initialiser and before any processor or editor exists. Both
    // variables point into the same empty folder, so neither settings lookup finds a file.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    return home;
}

bool writePng (const juce::Image& image, const juce::String& path)
{
    // A relative path is taken from the current working directory.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    // A FileOutputStream on an existing file would write after its old contents, so the old file
    // goes first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (out.openedOk() && png.writeImageToStream (image, out))
    {
        // Flushing before checking the status also catches errors that only show when buffered
        // bytes reach the disk.
        out.flush();
        if (out.getStatus().wasOk())
            return true;
    }
    std::cerr << "ferrovox-manual-assets: cannot write " << file.getFullPathName() << "\n";
    return false;
}

bool writeText (const juce::String& text, const juce::String& path)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    // Plain text with no byte-order mark, every line ending in a single "\n".
    if (file.replaceWithText (text, false, false, "\n"))
        return true;
    std::cerr << "ferrovox-manual-assets: cannot write " << file.getFullPathName() << "\n";
    return false;
}

// Runs the message loop for 150 ms so the updates an editor posts after a change, such as repaints
// and timer callbacks, land before a snapshot is taken.
void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil (150); }

juce::Image panelPicture (Quill::FerrovoxProcessor& processor, float scale)
{
    // The editor lives only until the snapshot is returned.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    settle();
    return editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
}

// The VU meter twice: at rest, and while a loud tone is compressed, both in GR mode.
juce::Image meterPictures (float scale)
{
    // A processor of its own: the threshold change and the two seconds of tone must not reach the
    // processor that main uses for the panel and the programs table.
    Quill::FerrovoxProcessor processor;
    const double rate = 48000.0;
    const int block = 512;
    processor.prepareToPlay (rate, block);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    settle();

    // The same area in editor coordinates for both snapshots, so the two halves line up.
    const juce::Rectangle<int> area (545, 66, 195, 150);
    const auto rest = editor->createComponentSnapshot (area, true, scale);

    // Thresh at -36 dB, a -10 dBFS tone for two seconds: deep in compression.
    processor.getValueTreeState().getParameter ("Thresh")->setValueNotifyingHost (0.25f);
    // processBlock takes inputs and outputs in one buffer, so it needs as many channels as the
    // larger side.
    juce::AudioBuffer<float> buffer (juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()), block);
    juce::MidiBuffer midi;
    // Peak amplitude: 1.414 × 0.316 ≈ 0.447, which gives the sine an RMS of 0.316, that is -10 dB
    // below full scale.
    const double amplitude = std::sqrt (2.0) * std::pow (10.0, -10.0 / 20.0);
    // 96000 samples at 48 kHz in 512-sample blocks: 188 blocks, the last starting at sample 95744.
    for (int start = 0; start < (int) (2.0 * rate); start += block)
    {
        // Only main-bus input channels get the tone; the rest stay silent. The phase uses start +
        // i, so the sine runs on unbroken across blocks.
        buffer.clear();
        for (int ch = 0; ch < processor.getMainBusNumInputChannels(); ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample (ch, i, (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (start + i) / rate)));
        processor.processBlock (buffer, midi);
    }
    settle();
    const auto busy = editor->createComponentSnapshot (area, true, scale);

    // The gap scales with the pictures: 24 editor units, 48 pixels at the default scale 2. The
    // image starts fully transparent.
    const int gap = juce::roundToInt (24.0f * scale);
    juce::Image both (juce::Image::ARGB, rest.getWidth() * 2 + gap, rest.getHeight(), true);
    juce::Graphics g (both);
    g.drawImageAt (rest, 0, 0);
    g.drawImageAt (busy, rest.getWidth() + gap, 0);
    return both;
}

// One popup menu drawn the way the framework's look-and-feel draws it on screen.
struct MenuRow
{
    juce::String text;
    // Brace-initialised by position in menuPicture, so the order text, separator, ticked, subMenu,
    // highlighted must stay as it is.
    bool separator = false, ticked = false, subMenu = false, highlighted = false;
};

juce::Rectangle<int> menuSize (juce::LookAndFeel& lf, const std::vector<MenuRow>& rows)
{
    int width = 0, height = 0;
    for (const auto& row : rows)
    {
        int w = 0, h = 0;
        // A standard height of -1 leaves the row height to the look-and-feel. The menu is as wide
        // as its widest row and as tall as all rows together.
        lf.getIdealPopupMenuItemSize (row.text, row.separator, -1, w, h);
        width = juce::jmax (width, w);
        height += h;
    }
    const int border = lf.getPopupMenuBorderSize();
    return { 0, 0, width + 2 * border, height + 2 * border };
}

void drawMenu (juce::Graphics& g, juce::LookAndFeel& lf, const std::vector<MenuRow>& rows, juce::Point<int> origin)
{
    const auto size = menuSize (lf, rows);
    const int border = lf.getPopupMenuBorderSize();
    // The saved state restores origin and clip on return, so the second drawMenu call starts from
    // an untouched context.
    juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (origin);
    g.reduceClipRegion (size);
    lf.drawPopupMenuBackground (g, size.getWidth(), size.getHeight());

    int y = border;
    for (const auto& row : rows)
    {
        int w = 0, h = 0;
        lf.getIdealPopupMenuItemSize (row.text, row.separator, -1, w, h);
        const juce::Rectangle<int> area (border, y, size.getWidth() - 2 * border, h);
        // Every row is drawn as active, with no shortcut text, icon or colour.
        lf.drawPopupMenuItem (g, area, row.separator, true, row.highlighted, row.ticked, row.subMenu, row.text, {}, nullptr, nullptr);
        y += h;
    }
}

juce::Image menuPicture (Quill::FerrovoxEditor& editor, float scale)
{
    auto& lf = editor.getLookAndFeel();
    const auto& menu = editor.getMenu();

    // Only the "GUI Size" sub-menu is read from the editor's menu; these rows are written out
    // here. "GUI Size" is marked highlighted and has a sub-menu arrow, as when it is open.
    std::vector<MenuRow> main {
        { "Knob Mode", false, false, true },
        { "Knob Sensitivity", false, false, true },
        { "GUI Size", false, false, true, true },
        { {}, true },
        { "Check for Updates..." },
        { "Open Manual..." },
        { "About..." },
        { {}, true },
        { "Plugin/DAW Info..." },
        { "Save Preset..." },
    };
    std::vector<MenuRow> sizes;
    const auto built = menu.buildMenu();
    // Copies the text and tick of each item in the "GUI Size" sub-menu; if no such item exists,
    // the sub-menu is drawn empty.
    for (juce::PopupMenu::MenuItemIterator it (built, false); it.next();)
        if (it.getItem().text == "GUI Size")
            for (juce::PopupMenu::MenuItemIterator sub (*it.getItem().subMenu, false); sub.next();)
                sizes.push_back ({ sub.getItem().text, false, sub.getItem().isTicked });

    const auto mainSize = menuSize (lf, main);
    const auto subSize = menuSize (lf, sizes);
    // Border plus the heights of the first two rows, so the sub-menu's top lines up with the third
    // row, "GUI Size".
    int subTop = lf.getPopupMenuBorderSize();
    for (int i = 0; i < 2; ++i)
    {
        int w = 0, h = 0;
        lf.getIdealPopupMenuItemSize (main[(size_t) i].text, false, -1, w, h);
        subTop += h;
    }

    const int margin = 6;
    const int width = mainSize.getWidth() + subSize.getWidth() + 2 * margin;
    const int height = juce::jmax (mainSize.getHeight(), subTop + subSize.getHeight()) + 2 * margin;
    // Sizes are worked out in editor units and the transform scales the drawing, so at scale 2 a
    // 200-unit-wide layout fills 400 pixels.
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) width * scale), juce::roundToInt ((float) height * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    drawMenu (g, lf, main, { margin, margin });
    drawMenu (g, lf, sizes, { margin + mainSize.getWidth(), margin + subTop });
    return image;
}

// A control's text as the manual prints it: a real minus sign, no dot left over from rounding
// ("4345. Hz"), and the unit kept on the number's line.
juce::String typeset (juce::String text)
{
    // Only a leading hyphen is replaced; hyphens elsewhere in the text are left alone.
    if (text.startsWithChar ('-'))
        text = juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) + text.substring (1);
    // The dot is removed before spaces are swapped, because after the swap ". " would no longer
    // match: "4345. Hz" becomes "4345 Hz" and then keeps the unit on the number's line.
    return text.replace (". ", " ").replace (" ", juce::String (juce::CharPointer_UTF8 ("\xc2\xa0")));
}

// Factory programs as a Markdown table: one row per program, one column per control that
// differs between programs; the controls all programs share are named below the table.
juce::String programsTable (Quill::FerrovoxProcessor& processor)
{
    using Quill::numControls;

    // Until it has run a block the processor ignores the first program change, which hosts send
    // on loading a session: one silent block first, as a host runs.
    const int silentBlockSize = 64;
    juce::AudioBuffer<float> silence (juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()), silentBlockSize);
    silence.clear();
    juce::MidiBuffer midi;
    processor.processBlock (silence, midi);

    std::vector<juce::StringArray> texts;
    juce::StringArray names;
    for (int p = 0; p < processor.getNumPrograms(); ++p)
    {
        processor.setCurrentProgram (p);
        names.add (processor.getProgramName (p));
        juce::StringArray row;
        for (int i = 0; i < numControls; ++i)
            row.add (processor.getValueTreeState().getParameter (processor.getParameterId (i))->getCurrentValueAsText());
        texts.push_back (row);
    }

    // A control counts as shared when every program's text equals the first program's. Texts are
    // compared, not raw values.
    std::vector<int> varying;
    juce::StringArray shared;
    for (int i = 0; i < numControls; ++i)
    {
        bool same = true;
        for (const auto& row : texts)
            same = same && row[i] == texts.front()[i];
        if (same)
            shared.add (processor.getParameterId (i) + " " + typeset (texts.front()[i]));
        else
            varying.push_back (i);
    }

    juce::String md;
    // In the divider row "--:" right-aligns the number and each value column and ":--" left-aligns
    // the program names.
    md << "| No. | Program |";
    for (int i : varying)
        md << " " << processor.getParameterId (i) << " |";
    md << "\n|--:|:--|";
    for (size_t k = 0; k < varying.size(); ++k)
        md << "--:|";
    md << "\n";
    for (int p = 0; p < (int) texts.size(); ++p)
    {
        // Numbers start at 0, the index setCurrentProgram takes.
        md << "| " << p << " | " << names[p] << " |";
        for (int i : varying)
            md << " " << typeset (texts[(size_t) p][i]) << " |";
        md << "\n";
    }
    // A line starting with a colon after the table is read as the table's caption.
    md << "\n: The factory programs. Every program also sets " << shared.joinIntoString (", ") << ".\n";
    return md;
}
} // namespace

int main (int argc, char** argv)
{
    // Listed once, so the same names are registered with the reader and then read back.
    const char* const outputOptions[] { "--panel", "--menu", "--meter", "--programs" };
    std::map<juce::String, juce::String> outputs;
    float scale = 2.0f;
    try
    {
        Quill::CommandLine::Reader reader;
        for (const auto* name : outputOptions)
            reader.option (name);
        reader.option ("--scale").flag ("-h,--help");
        // argv + 1 skips the program's own name.
        reader.read (std::vector<std::string> (argv + 1, argv + argc));
        if (reader.has ("--help"))
            return usage (std::cout, 0);

        for (const auto* name : outputOptions)
            if (const auto path = reader.single (name))
                outputs[name] = *path;
        if (const auto text = reader.single ("--scale"))
        {
            const auto number = Quill::readLeadingNumber (*text);
            // The whole text must be the number: "2x" reads a number of length 1 against a size of
            // 2 and is rejected, as are "0" and "5" for their range.
            if (! number || number->length != text->size() || number->value <= 0.0 || number->value > maxScale)
                throw Quill::CommandLine::UsageError ("--scale expects a number above 0 and up to 4, not '" + *text + "'");
            scale = (float) number->value;
        }
        if (! reader.positionals().empty())
            throw Quill::CommandLine::UsageError ("unexpected argument '" + reader.positionals().front() + "'");
    }
    catch (const Quill::CommandLine::UsageError& e)
    {
        return Quill::CommandLine::reportUsageError (std::cerr, "ferrovox-manual-assets", e.what());
    }
    if (outputs.empty())
        return usage();

    // Before the JUCE initialiser and the processor, so nothing reads the user's settings.
    const auto home = useEmptyHome();
    bool ok = true;
    {
        // The scope ends the processor, the editors and JUCE before the temporary home is deleted.
        const juce::ScopedJuceInitialiser_GUI gui;
        Quill::FerrovoxProcessor processor;
        // Prepared as a host would before showing the window, so the needle stands where it rests.
        processor.prepareToPlay (48000.0, 512);

        if (outputs.count ("--panel"))
            ok = writePng (panelPicture (processor, scale), outputs["--panel"]) && ok;

        if (outputs.count ("--menu"))
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
            // A reference dynamic_cast throws std::bad_cast if the editor is not a FerrovoxEditor.
            ok = writePng (menuPicture (dynamic_cast<Quill::FerrovoxEditor&> (*editor), scale), outputs["--menu"]) && ok;
        }

        if (outputs.count ("--meter"))
            ok = writePng (meterPictures (scale), outputs["--meter"]) && ok;

        if (outputs.count ("--programs"))
            ok = writeText (programsTable (processor), outputs["--programs"]) && ok;
    }
    home.deleteRecursively();
    // Exit status 1 if any requested file could not be written.
    return ok ? 0 : 1;
}
