// The state a host keeps in its project: the exact bytes saved, and a restore that tolerates
// whatever it is handed.

#include "ProcessorTestSupport.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>

using namespace ProcessorTest;
using Quill::FerrovoxProcessor;

namespace
{
// The exact text a fresh instance saves: one line, the children ordered by id in byte order, and
// each value written with at least one decimal, for example "0.0".
// ASaveWritesTheCurrentValuesNotTheRestoredTexts compares against it as well.
const char* const freshXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OK>"
    "<PARAM id=\"Attack\" value=\"0.5\"/>"
    "<PARAM id=\"Gain Reduction\" value=\"0.0\"/>"
    "<PARAM id=\"Input\" value=\"0.5\"/>"
    "<PARAM id=\"Link\" value=\"1.0\"/>"
    "<PARAM id=\"MakeUp\" value=\"0.5\"/>"
    "<PARAM id=\"Mix\" value=\"1.0\"/>"
    "<PARAM id=\"Mode\" value=\"0.0\"/>"
    "<PARAM id=\"Power\" value=\"1.0\"/>"
    "<PARAM id=\"Release\" value=\"0.5\"/>"
    "<PARAM id=\"SC High\" value=\"0.0\"/>"
    "<PARAM id=\"SC Listen\" value=\"0.0\"/>"
    "<PARAM id=\"SC Low\" value=\"1.0\"/>"
    "<PARAM id=\"Thresh\" value=\"1.0\"/>"
    "<PARAM id=\"VU Mode\" value=\"1.0\"/>"
    "</OK>";

// The ids in the order freshXml lists them; "SC High" comes before "SC Listen" and "SC Low" by
// byte comparison. The other tests derive expected child orders from it.
const std::vector<std::string> idByteOrder { "Attack", "Gain Reduction", "Input", "Link", "MakeUp", "Mix", "Mode",
                                             "Power", "Release", "SC High", "SC Listen", "SC Low", "Thresh", "VU Mode" };

// Every parameter away from its default, so that a restore that did nothing shows.
void setNonDefaults (Quill::BaseProcessor& p)
{
    // Gain Reduction is not in controlTable, so it is moved away from its default separately.
    parameter (p, "Gain Reduction").setValueNotifyingHost (0.0625f);
    for (const auto& info : Quill::controlTable)
        parameter (p, info.control).setValueNotifyingHost (Quill::normalisedValue (info.control, rawValueAwayFromDefault (info)));
}

// Builds a state text under the given root. A null value writes a PARAM with an id but no value
// attribute, which AChildWithoutAValueSetsTheDefault relies on.
juce::String stateWith (std::initializer_list<std::pair<const char*, const char*>> params, const char* root = "OK")
{
    juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + juce::String (root) + ">";
    for (const auto& [id, value] : params)
        text << (value == nullptr ? "<PARAM id=\"" + juce::String (id) + "\"/>" : paramElement (id, value));
    return text + "</" + juce::String (root) + ">";
}

// Lists the saved children's ids in document order. If the saved text does not parse, the list is
// empty.
std::vector<std::string> childIdsOfSaved (Quill::BaseProcessor& p)
{
    const auto state = saveState (p);
    const auto xml = juce::parseXML (xmlTextOf (state));
    std::vector<std::string> ids;
    if (xml != nullptr)
        for (auto* child : xml->getChildIterator())
            ids.push_back (child->getStringAttribute ("id").toStdString());
    return ids;
}

void expectEveryParameterFiniteAndInRange (Quill::BaseProcessor& p, const std::string& context)
{
    for (auto* param : p.getParameters())
    {
        // The dereference relies on every parameter being a RangedAudioParameter.
        auto& ranged = *dynamic_cast<juce::RangedAudioParameter*> (param);
        const float raw = rawValue (p, ranged.paramID);
        const auto& range = ranged.getNormalisableRange();
        // ASSERT stops at the first parameter that fails, but only inside this helper, so callers
        // check HasFatalFailure themselves.
        ASSERT_TRUE (std::isfinite (raw)) << ranged.paramID << " " << context;
        ASSERT_GE (raw, range.start) << ranged.paramID << " " << context;
        ASSERT_LE (raw, range.end) << ranged.paramID << " " << context;
        ASSERT_TRUE (std::isfinite (param->getValue())) << ranged.paramID << " " << context;
    }
}
} // namespace

TEST (State, AFreshInstanceSavesTheseBytes)
{
    FerrovoxProcessor p;
    const auto state = saveState (p);
    const auto* bytes = static_cast<const unsigned char*> (state.getData());
    const auto size = state.getSize();
    // At least the 8 header bytes plus the closing zero byte, so that bytes[size - 1] and the text
    // slice below are within the block.
    ASSERT_GT (size, 9u);

    EXPECT_EQ (bytes[0], 'V');
    EXPECT_EQ (bytes[1], 'C');
    EXPECT_EQ (bytes[2], '2');
    EXPECT_EQ (bytes[3], '!');
    // The length field is read little-endian from bytes 4 to 7. It counts only the text: for a
    // 600-byte text the block holds 8 + 600 + 1 = 609 bytes and the field holds 600.
    const auto length = (std::uint32_t) bytes[4] | (std::uint32_t) bytes[5] << 8 | (std::uint32_t) bytes[6] << 16
                        | (std::uint32_t) bytes[7] << 24;
    EXPECT_EQ (length, size - 9);
    EXPECT_EQ (bytes[size - 1], 0);

    const std::string text (reinterpret_cast<const char*> (bytes) + 8, size - 9);
    EXPECT_EQ (text, freshXml);
    // The whole XML sits on one line, with no newline anywhere.
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    EXPECT_EQ (childIdsOfSaved (p), idByteOrder);
}

TEST (State, SaveAndRestoreIntoAFreshInstanceReproducesEveryValue)
{
    FerrovoxProcessor source;
    setNonDefaults (source);
    const auto saved = saveState (source);

    FerrovoxProcessor target;
    restoreState (target, saved);
    EXPECT_EQ (rawValues (target), rawValues (source));
    for (auto* param : source.getParameters())
        EXPECT_EQ (target.getParameters()[param->getParameterIndex()]->getValue(), param->getValue());
    // Saving the restored instance must give byte for byte the block it was restored from.
    EXPECT_EQ (saveState (target), saved) << "a restored state saves the same bytes";
}

TEST (State, ARestoreReachesTheEngineAtTheNextBlock)
{
    FerrovoxProcessor source;
    parameter (source, "Attack").setValueNotifyingHost (0.25f);
    parameter (source, "Link").setValueNotifyingHost (0.0f);

    ObservedProcessor p;
    p.useRecordingEngine();
    // The restore comes before prepareToPlay. Only the two values that differ from the defaults,
    // Link and Attack, are forwarded at the first block.
    restoreState (p, saveState (source));
    p.prepareToPlay (44100.0, 64);
    processBlock (p);
    EXPECT_EQ (engineCalls (p.log), (std::vector<Call> { toEngine (Quill::Control::link, 0.0f), toEngine (Quill::Control::attack, 0.25f) }));
}

TEST (State, MalformedInputsChangeNothing)
{
    const auto valid = envelope (stateWith ({ { "Mix", "0.5" } }));
    // Writes a 32-bit value over the four magic bytes in the machine's own byte order. withLength
    // below does the same over the length field.
    auto withMagic = [&] (std::uint32_t magic) {
        auto block = valid;
        block.copyFrom (&magic, 0, 4);
        return block;
    };
    auto withLength = [&] (std::uint32_t length) {
        auto block = valid;
        block.copyFrom (&length, 4, 4);
        return block;
    };

    const struct
    {
        const char* what;
        juce::MemoryBlock data;
    } cases[] = {
        { "nothing", {} },
        { "header only", juce::MemoryBlock (valid.getData(), 8) },
        { "header and zero byte", [&] { juce::MemoryBlock b (valid.getData(), 8); b.append ("", 1); return b; }() },
        { "wrong magic", withMagic (0x21324357) },
        { "magic byte-swapped", withMagic (0x56433221) },
        { "length 0", withLength (0) },
        { "negative length", withLength (0xFFFFFFFFu) },
        { "length with the top bit set", withLength (0x80000010u) },
        { "length cutting the text", withLength ((std::uint32_t) valid.getSize() - 20) },
        { "not XML", envelope ("hello, world") },
        { "unclosed root", envelope ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OK><PARAM id=\"Mix\" value=\"0.5\"/>") },
        { "broken attribute", envelope ("<OK><PARAM id=\"Mix value=0.5/></OK>") },
        { "root PARAMS", envelope (stateWith ({ { "Mix", "0.5" } }, "PARAMS")) },
        { "root OKAY", envelope (stateWith ({ { "Mix", "0.5" } }, "OKAY")) },
        { "root PARAM", envelope (paramElement ("Mix", "0.5")) },
        { "text only", envelope ("OK") },
    };

    FerrovoxProcessor p;
    // Non-default values make any partial application of a rejected state show up in rawValues.
    setNonDefaults (p);
    const auto before = rawValues (p);
    const auto savedBefore = saveState (p);
    for (const auto& c : cases)
    {
        restoreState (p, c.data);
        EXPECT_EQ (rawValues (p), before) << c.what;
    }
    // A null pointer with size 0 is ignored too. The state saved afterwards equals the one saved
    // before the loop, so the rejected states left nothing behind, not even unknown children.
    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (rawValues (p), before);
    EXPECT_EQ (saveState (p), savedBefore);
}

TEST (State, TheRootTagIsComparedIgnoringCase)
{
    // Only the letter case may differ: "OKAY" and "PARAMS" are rejected in
    // MalformedInputsChangeNothing.
    for (const char* root : { "ok", "Ok", "oK", "OK" })
    {
        FerrovoxProcessor p;
        restoreState (p, envelope (stateWith ({ { "Mix", "0.25" }, { "Mode", "1" } }, root)));
        EXPECT_EQ (rawValue (p, "Mix"), 0.25f) << root;
        EXPECT_EQ (rawValue (p, "Mode"), 1.0f) << root;
    }
}

TEST (State, MissingChildrenKeepTheirValuesAndAreSavedAfterTheRestoredOnes)
{
    FerrovoxProcessor p;
    parameter (p, "Mix").setValueNotifyingHost (0.3f);
    parameter (p, "Attack").setValueNotifyingHost (0.7f);

    // VU Mode takes the raw value 2 directly. The upper end of its range is 2, as the clamping
    // cases below show.
    restoreState (p, envelope (stateWith ({ { "VU Mode", "2" }, { "Thresh", "0.5" }, { "Power", "0" } })));
    EXPECT_EQ (rawValue (p, "Mix"), 0.3f);
    EXPECT_EQ (rawValue (p, "Attack"), 0.7f);
    EXPECT_EQ (rawValue (p, "VU Mode"), 2.0f);
    EXPECT_EQ (rawValue (p, "Thresh"), 0.5f);
    EXPECT_EQ (rawValue (p, "Power"), 0.0f);

    // The restored children come first, in the order the text gave them, followed by the missing
    // ones in byte order.
    EXPECT_EQ (childIdsOfSaved (p),
               (std::vector<std::string> { "VU Mode", "Thresh", "Power", "Attack", "Gain Reduction", "Input", "Link",
                                           "MakeUp", "Mix", "Mode", "Release", "SC High", "SC Listen", "SC Low" }));
    // Mix is written as the float nearest 0.3 carried into a double, not as the text "0.3".
    EXPECT_TRUE (xmlTextOf (saveState (p)).contains (paramElement ("Mix", "0.300000011920929")))
        << xmlTextOf (saveState (p));
}

TEST (State, TheFullStateWithoutMixKeepsMixAndListsItLast)
{
    FerrovoxProcessor source;
    setNonDefaults (source);
    auto xml = juce::parseXML (xmlTextOf (saveState (source)));
    ASSERT_NE (xml, nullptr);
    // Removes the Mix child from a full saved state, so that only Mix is missing from the state
    // restored below.
    xml->removeChildElement (xml->getChildByAttribute ("id", "Mix"), true);

    FerrovoxProcessor p;
    parameter (p, "Mix").setValueNotifyingHost (0.75f);
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*xml, state);
    restoreState (p, state);

    auto expectedValues = rawValues (source);
    expectedValues["Mix"] = 0.75f;
    EXPECT_EQ (rawValues (p), expectedValues);
    auto expectedOrder = idByteOrder;
    expectedOrder.erase (std::find (expectedOrder.begin(), expectedOrder.end(), "Mix"));
    // The missing Mix moves from its byte-order place to the end of the saved children.
    expectedOrder.push_back ("Mix");
    EXPECT_EQ (childIdsOfSaved (p), expectedOrder);
}

TEST (State, UnknownChildrenAreKeptAndSavedAgain)
{
    FerrovoxProcessor p;
    restoreState (p, envelope (stateWith ({ { "Mix", "0.5" }, { "Future Knob", "0.7" }, { "Input", "0.25" } })));
    EXPECT_EQ (rawValue (p, "Mix"), 0.5f);
    EXPECT_EQ (rawValue (p, "Input"), 0.25f);

    const auto ids = childIdsOfSaved (p);
    ASSERT_GE (ids.size(), 3u);
    EXPECT_EQ (ids[0], "Mix");
    EXPECT_EQ (ids[1], "Future Knob");
    EXPECT_EQ (ids[2], "Input");
    // The fourteen parameters plus the unknown child, which keeps its place between Mix and Input
    // and keeps its value text.
    EXPECT_EQ (ids.size(), 15u);
    EXPECT_TRUE (xmlTextOf (saveState (p)).contains (paramElement ("Future Knob", "0.7")));
}

// A state's text must be well-formed UTF-8 to be read: the framework's reader accepts overlong
// forms and surrogates, then saves them back as other bytes, so such a state drifted with every
// save. Each row sits inside an unknown child, beside a Mix value that shows whether it was read.
TEST (State, OnlyWellFormedUtf8IsRead)
{
    const struct
    {
        const char* what;
        std::string bytes;
        bool wellFormed;
    } cases[] = {
        { "e acute", "\xc3\xa9", true },
        { "euro sign", "\xe2\x82\xac", true },
        { "last before the surrogates", "\xed\x9f\xbf", true },
        { "G clef, four bytes", "\xf0\x9d\x84\x9e", true },
        { "U+10FFFF", "\xf4\x8f\xbf\xbf", true },
        { "overlong hyphen", "\xc0\xad", false },
        { "overlong slash, three bytes", "\xe0\x80\xaf", false },
        { "overlong slash, four bytes", "\xf0\x80\x80\xaf", false },
        { "surrogate", "\xed\xa0\x80", false },
        { "past U+10FFFF", "\xf4\x90\x80\x80", false },
        { "lone continuation byte", "\x80", false },
        { "byte FE", "\xfe", false },
        { "byte FF", "\xff", false },
        { "five-byte form", "\xf8\x88\x80\x80\x80", false },
        { "sequence cut by a quote", "\xe2\x82", false },
    };

    for (const auto& c : cases)
    {
        FerrovoxProcessor p;
        setNonDefaults (p);
        const auto before = rawValues (p);
        // Mix 0.5 shows whether the state was read. The bytes sit inside the id of an unknown
        // child, which is kept and saved again when the text is read.
        const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OK>" + paramElement ("Mix", "0.5").toStdString()
                          + "<PARAM id=\"Note " + c.bytes + "\" value=\"0.7\"/></OK>";
        restoreState (p, envelope (text));
        if (! c.wellFormed)
        {
            // An ill-formed sequence rejects the whole state, Mix included, not only the child
            // that holds it.
            EXPECT_EQ (rawValues (p), before) << c.what;
            continue;
        }

        EXPECT_EQ (rawValue (p, "Mix"), 0.5f) << c.what;
        const auto ids = childIdsOfSaved (p);
        EXPECT_NE (std::find (ids.begin(), ids.end(), "Note " + c.bytes), ids.end()) << c.what;
        const auto saved = saveState (p);
        FerrovoxProcessor again;
        restoreState (again, saved);
        // A well-formed id must survive save, restore and save again as identical bytes.
        EXPECT_EQ (saveState (again), saved) << c.what;
    }

    // A sequence cut by the end of the text.
    FerrovoxProcessor p;
    setNonDefaults (p);
    const auto before = rawValues (p);
    // A lone lead byte after the closing root tag also makes the whole state unreadable.
    restoreState (p, envelope (stateWith ({ { "Mix", "0.5" } }).toStdString() + "\xe2"));
    EXPECT_EQ (rawValues (p), before);
}

TEST (State, ValuesAreBroughtIntoEachParametersRange)
{
    const struct
    {
        const char* id;
        const char* value;
        float raw;
    } cases[] = {
        { "VU Mode", "7", 2.0f },
        { "VU Mode", "-2", 0.0f },
        { "VU Mode", "0.4", 0.0f },
        { "VU Mode", "1.6", 2.0f },
        { "Mode", "0.6", 1.0f },
        { "Thresh", "1.5", 1.0f },
        { "Thresh", "-3", 0.0f },
        { "Thresh", "1e300", 1.0f },
        { "Thresh", "-1e300", 0.0f },
        { "Attack", "abc", 0.0f },
        { "Attack", "", 0.0f },
        { "Attack", "0.25xyz", 0.25f },
        { "Power", "0", 0.0f },
        { "Mix", "0.000001", 0.000001f },
    };
    for (const auto& c : cases)
    {
        FerrovoxProcessor p;
        restoreState (p, envelope (stateWith ({ { c.id, c.value } })));
        EXPECT_EQ (rawValue (p, c.id), c.raw) << c.id << " = \"" << c.value << "\"";
    }
}

// However a restored state wrote its numbers, the next save writes each parameter's value.
TEST (State, ASaveWritesTheCurrentValuesNotTheRestoredTexts)
{
    FerrovoxProcessor p;
    // Each of these texts resolves to the fresh default: Mix "3" clamps to 1, Mode "abc" reads as
    // 0, VU Mode "1.49" steps to 1, and "-0" is written back as "0.0". The save therefore equals
    // freshXml.
    restoreState (p, envelope (stateWith ({
                         { "Attack", "0.50" },
                         { "Gain Reduction", "-0" },
                         { "Input", "5e-1" },
                         { "Link", "1.4" },
                         { "MakeUp", "0.5abc" },
                         { "Mix", "3" },
                         { "Mode", "abc" },
                         { "Power", "1" },
                         { "Release", ".5" },
                         { "SC High", "-1" },
                         { "SC Listen", "0.2" },
                         { "SC Low", "1.0" },
                         { "Thresh", "1.5" },
                         { "VU Mode", "1.49" },
                     })));
    EXPECT_EQ (xmlTextOf (saveState (p)), freshXml);
}

TEST (State, AChildWithoutAValueSetsTheDefault)
{
    FerrovoxProcessor p;
    setNonDefaults (p);
    // A child with no value attribute resets its parameter to the default (1 for Thresh and VU
    // Mode), unlike unparsable text, which gives 0.
    restoreState (p, envelope (stateWith ({ { "Thresh", nullptr }, { "VU Mode", nullptr } })));
    EXPECT_EQ (rawValue (p, "Thresh"), 1.0f);
    EXPECT_EQ (rawValue (p, "VU Mode"), 1.0f);
}

TEST (State, NonFiniteValuesSetTheDefault)
{
    // NaN and infinity in various spellings, plus 1e999, which overflows to infinity.
    const char* const nonFinite[] = { "nan", "NaN", "-nan", "inf", "-inf", "INF", "+inf", "1e999", "-1e999" };
    const struct
    {
        const char* id;
        float defaultRaw;
    } params[] = {
        { "Thresh", 1.0f },
        { "Input", 0.5f },
        { "SC High", 0.0f },
        { "VU Mode", 1.0f },
        { "Power", 1.0f },
        { "Gain Reduction", 0.0f },
    };
    for (const auto* value : nonFinite)
    {
        for (const auto& param : params)
        {
            ObservedProcessor p;
            p.useRecordingEngine (0.0625);
            setNonDefaults (p);
            p.prepareToPlay (44100.0, 64);
            processBlock (p);
            p.log.clear();

            // Only the non-finite child falls back to its default; the Mix child in the same state
            // still applies.
            restoreState (p, envelope (stateWith ({ { param.id, value }, { "Mix", "0.5" } })));
            EXPECT_EQ (rawValue (p, param.id), param.defaultRaw) << param.id << " = " << value;
            EXPECT_EQ (rawValue (p, "Mix"), 0.5f) << "the rest of the state still applies";

            // A new preparation followed by a block must forward only finite values to the engine,
            // and the saved text must contain neither "nan" nor "inf".
            p.prepareToPlay (48000.0, 64);
            processBlock (p);
            for (const auto& c : p.log)
                EXPECT_TRUE (std::isfinite (c.value)) << c;
            EXPECT_FALSE (xmlTextOf (saveState (p)).containsIgnoreCase ("nan"));
            EXPECT_FALSE (xmlTextOf (saveState (p)).containsIgnoreCase ("inf"));
        }
    }
}

TEST (State, ALengthFieldLargerThanTheDataParsesOnlyTheBytesPresent)
{
    const auto text = stateWith ({ { "Mix", "0.25" }, { "Mode", "1" } });
    // Lengths from one byte past the text up to 0x7FFFFFFF: in each case the state is read from
    // the bytes that are actually there.
    for (const std::int64_t length : { (std::int64_t) text.getNumBytesAsUTF8() + 1, (std::int64_t) 100000, (std::int64_t) 0x7FFFFFFF })
    {
        FerrovoxProcessor p;
        restoreState (p, envelope (text, length));
        EXPECT_EQ (rawValue (p, "Mix"), 0.25f) << length;
        EXPECT_EQ (rawValue (p, "Mode"), 1.0f) << length;
    }

    // Without the closing zero byte, and with the data cut inside the text.
    auto whole = envelope (text);
    FerrovoxProcessor p;
    // Dropping the closing zero byte alone still leaves a readable state.
    p.setStateInformation (whole.getData(), (int) whole.getSize() - 1);
    EXPECT_EQ (rawValue (p, "Mix"), 0.25f);

    FerrovoxProcessor cut;
    // Dropping ten bytes removes the zero byte and nine characters from the end of the text. The
    // unfinished XML is rejected, so Mix keeps its default of 1.
    cut.setStateInformation (whole.getData(), (int) whole.getSize() - 10);
    EXPECT_EQ (rawValue (cut, "Mix"), 1.0f) << "an unfinished text is not well-formed";
}

// Thousands of damaged copies of a real state: nothing may crash, and every parameter must end
// finite and inside its range, and so must everything the engine is sent.
TEST (State, DamagedStatesNeverLeaveAParameterOutOfRange)
{
    FerrovoxProcessor source;
    setNonDefaults (source);
    const auto valid = saveState (source);
    const auto validText = xmlTextOf (valid).toStdString();

    const char* const tokens[] = { "nan", "inf", "-inf", "1e999", "-1e999", "1e38", "3.5e38", "-0", "0x10", "",
                                   " ", "1.5", "-7", "abc", "0.5.5", "1e-50", "+inf", "NAN", "Infinity", "1e39",
                                   "2", "3", "0.999999", "base64:AAAA", "&amp;", "\xc3\xa9", "\xff" };
    const char* const ids[] = { "Attack", "Gain Reduction", "Input", "Link", "MakeUp", "Mix", "Mode", "Power",
                                "Release", "SC High", "SC Listen", "SC Low", "Thresh", "VU Mode", "Nope", "" };

    // A fixed seed, so every run damages the states in the same way. below (n) returns a value
    // from 0 to n - 1, and 0 when n is 0.
    std::mt19937 random (20240611u);
    auto below = [&random] (size_t n) { return n == 0 ? size_t (0) : (size_t) (random() % n); };

    // One processor takes every damaged state in turn, so any value left behind by one round is
    // carried into the next.
    ObservedProcessor p;
    p.useRecordingEngine();
    p.prepareToPlay (44100.0, 64);

    int accepted = 0;
    for (int round = 0; round < 3000; ++round)
    {
        juce::MemoryBlock data;
        // The five kinds of damage take turns by round % 5. Kinds 2 and 3 share the editing code
        // below.
        switch (round % 5)
        {
            case 0: // flipped bytes anywhere, header included
            {
                data = valid;
                auto* bytes = static_cast<unsigned char*> (data.getData());
                for (size_t n = 1 + below (8); n > 0; --n)
                    bytes[below (data.getSize())] ^= (unsigned char) (1 + below (255));
                break;
            }
            case 1: // truncated, the length field still claiming the whole text
                // Keeps from 0 bytes up to the whole block, so the header itself may be cut.
                data = juce::MemoryBlock (valid.getData(), below (valid.getSize() + 1));
                break;
            case 2: // a value replaced by a hostile token
            case 3: // or an id replaced, an element dropped or doubled
            {
                std::string text = validText;
                std::vector<size_t> starts;
                for (size_t at = text.find ("<PARAM"); at != std::string::npos; at = text.find ("<PARAM", at + 1))
                    starts.push_back (at);
                for (size_t edits = 1 + below (3); edits > 0; --edits)
                {
                    const size_t element = starts[below (starts.size())];
                    // The offset just past this element's "/>", used to drop or double the
                    // element.
                    const size_t end = text.find ("/>", element) + 2;
                    if (round % 5 == 2)
                    {
                        // The 7 skips the characters value=" so that only the value text up to the
                        // closing quote is replaced.
                        const size_t v = text.find ("value=\"", element) + 7;
                        text.replace (v, text.find ('"', v) - v, tokens[below (std::size (tokens))]);
                    }
                    else if (below (3) == 0)
                    {
                        // The 4 skips the characters id=" in the same way.
                        const size_t v = text.find ("id=\"", element) + 4;
                        text.replace (v, text.find ('"', v) - v, ids[below (std::size (ids))]);
                    }
                    else if (below (2) == 0)
                        text.erase (element, end - element);
                    else
                        text.insert (end, text.substr (element, end - element));
                    // Every edit shifts later offsets, so the element starts are found again. The
                    // loop stops once none are left, because starts[below (0)] would read an empty
                    // vector.
                    starts.clear();
                    for (size_t at = text.find ("<PARAM"); at != std::string::npos; at = text.find ("<PARAM", at + 1))
                        starts.push_back (at);
                    if (starts.empty())
                        break;
                }
                data = envelope (juce::String::fromUTF8 (text.data(), (int) text.size()),
                                 below (4) == 0 ? (std::int64_t) below (text.size() * 2) : -1);
                break;
            }
            default: // random bytes inserted into the text
            {
                std::string text = validText;
                for (size_t n = 1 + below (6); n > 0; --n)
                    text.insert (below (text.size() + 1), 1, (char) (1 + below (255)));
                data = envelope (juce::String::fromUTF8 (text.data(), (int) text.size()));
                break;
            }
        }

        // Counts the damaged states the framework reader still accepts with an OK root, for the
        // check after the loop.
        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize()))
            accepted += xml->getTagName().equalsIgnoreCase ("OK") ? 1 : 0;
        restoreState (p, data);
        expectEveryParameterFiniteAndInRange (p, "round " + std::to_string (round));
        // The helper's ASSERTs return only from the helper, so the test stops here after the first
        // fatal failure.
        if (testing::Test::HasFatalFailure())
            return;

        // Every tenth round runs a block, with the log cleared first, so that only that block's
        // engine calls are checked. Every hundredth round prepares again, at 48000 Hz on multiples
        // of 200 and 44100 Hz otherwise.
        if (round % 10 == 0)
        {
            if (round % 100 == 0)
                p.prepareToPlay (round % 200 == 0 ? 48000.0 : 44100.0, 64);
            p.log.clear();
            processBlock (p);
            for (const auto& c : p.log)
            {
                // Each logged value is checked against the range of the parameter its index names.
                auto& param = parameter (p, p.getParameterId (c.index));
                ASSERT_TRUE (std::isfinite (c.value)) << "round " << round << " " << c;
                ASSERT_GE (c.value, param.getNormalisableRange().start) << "round " << round << " " << c;
                ASSERT_LE (c.value, param.getNormalisableRange().end) << "round " << round << " " << c;
            }
        }
    }

    // More than 1000 of the 3000 damaged states must still parse with an OK root.
    EXPECT_GT (accepted, 1000) << "most damaged states must still reach the parameters";

    // Still a working state afterwards.
    restoreState (p, valid);
    EXPECT_EQ (rawValues (p), rawValues (source));
}
