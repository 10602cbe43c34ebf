// What the plug-in writes into a host's project it reads back, through both deliverables: names of
// every kind of escape at the longest kept, names from file names that are not UTF-8 as JUCE reads
// them, and the most and longest values of a later version's parameters. Each state is loaded,
// saved, loaded into a second instance and saved again, and the two saves must be the same bytes.

#include "ClapTestHost.h"
#include "EditorHarness.h"
#include "Vst3Loading.h"

#include "support/HostileStates.h"
#include "support/ParameterReference.h"
#include "support/RawFiles.h"
#include "support/TestSupport.h"
#include "support/TextFromBytes.h"
#include "support/XTestInput.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>

using namespace krobtest;

namespace
{
// The longest preset name kept, in characters, and the carried values' bounds: a later version's
// values with an id and a value of at most so many characters, at most so many of them.
constexpr int longestName = 250;
constexpr int carriedTextChars = 64;
constexpr int carriedValues = 256;
// The state reader's cap on a document's text.
constexpr size_t stateCap = 1024 * 1024;

// Characters as JUCE's writer meets them in a juce::String that kept bytes which are not UTF-8: a
// surrogate, and the largest value JUCE's decoder yields (0x3fffff, written as ten bytes).
const std::string surrogate = "\xed\xa0\x80";
const std::string beyondUnicode = "\xff\xbf\xbf\xbf";

struct Carried
{
    juce::String id, value;
};

// A state of the plug-in's own as a host keeps it, written by JUCE's writer: a user preset's name,
// a window scale, a few values, a MIDI map, and values of ids this version does not know.
std::string stateText (const juce::String& name, const std::vector<Carried>& carried = {})
{
    juce::XmlElement root ("KROB");
    root.setAttribute ("stateVersion", 1);
    root.setAttribute ("presetName", name);
    root.setAttribute ("presetBank", "user");
    root.setAttribute ("uiSize", 1.25);
    for (auto [id, value] : { std::pair { "smash", "7.5" }, { "stmode", "2" }, { "bite", "3.3" } })
    {
        auto* p = root.createNewChildElement ("PARAM");
        p->setAttribute ("id", id);
        p->setAttribute ("value", value);
    }
    for (const auto& c : carried)
    {
        auto* p = root.createNewChildElement ("PARAM");
        p->setAttribute ("id", c.id);
        p->setAttribute ("value", c.value);
    }
    auto* cc = root.createNewChildElement ("MIDI")->createNewChildElement ("CC");
    cc->setAttribute ("cc", 21);
    cc->setAttribute ("param", "smash");
    return root.toString (juce::XmlElement::TextFormat().singleLine()).toStdString();
}

juce::MemoryBlock blockOf (const std::string& text)
{
    const auto block = binaryXmlBlock (text);
    return juce::MemoryBlock (block.data(), block.size());
}

juce::MemoryBlock stateWith (const juce::String& name, const std::vector<Carried>& carried = {})
{
    return blockOf (stateText (name, carried));
}

// The longest name a state the reader takes can hold, as another writer may write it: the
// document filled to the reader's cap with the name's UTF-8 (U+1F600, four bytes each).
std::pair<juce::MemoryBlock, juce::String> stateWithTheLongestName()
{
    const std::string placeholder = "@name@";
    auto text = stateText (placeholder);
    const auto at = text.find (placeholder);
    const auto characters = (int) ((stateCap - (text.size() - placeholder.size())) / 4);
    std::string name;
    for (int i = 0; i < characters; ++i)
        name += "\xf0\x9f\x98\x80";
    text.replace (at, placeholder.size(), name);
    return { blockOf (text), krobtest::fromBytes (name) };
}

std::vector<uint8_t> bytesOf (const juce::MemoryBlock& block)
{
    const auto* b = static_cast<const uint8_t*> (block.getData());
    return { b, b + block.getSize() };
}

// One deliverable as a host holds it: two instances, so that a saved state is read by one that
// did not write it. A state's document is the plug-in's own block, which a VST3 host keeps inside
// its own.
struct Format
{
    const char* name;
    std::function<bool (int instance, const juce::MemoryBlock& document)> loadDocument;
    std::function<bool (int instance, const juce::MemoryBlock& saved)> loadSaved;
    std::function<juce::MemoryBlock (int instance)> save;
    std::function<std::unique_ptr<juce::XmlElement> (const juce::MemoryBlock& saved)> documentOf;
    std::function<size_t (const juce::MemoryBlock& saved)> documentSize;
};

struct ClapPair
{
    ClapTestHost hosts[2];
    bool created = hosts[0].create() && hosts[1].create();

    Format format()
    {
        auto load = [this] (int i, const juce::MemoryBlock& block) { return hosts[i].loadState (bytesOf (block)); };
        return { "CLAP", load, load,
                 [this] (int i) { const auto s = hosts[i].saveState(); return juce::MemoryBlock (s.data(), s.size()); },
                 [] (const juce::MemoryBlock& saved) { return juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()); },
                 [] (const juce::MemoryBlock& saved) { return saved.getSize(); } };
    }
};

struct Vst3Pair
{
    std::unique_ptr<juce::AudioPluginInstance> plugins[2] { loadVst3(), loadVst3() };
    bool created = plugins[0] != nullptr && plugins[1] != nullptr;

    // JUCE's VST3 wrapper says nothing of whether a state was taken: the next save tells.
    bool load (int i, const juce::MemoryBlock& block)
    {
        plugins[i]->setStateInformation (block.getData(), (int) block.getSize());
        pumpMessages (20);
        return true;
    }

    static juce::MemoryBlock componentOf (const juce::MemoryBlock& saved)
    {
        juce::MemoryBlock component;
        if (auto head = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()))
            if (auto* part = head->getChildByName ("IComponent"))
                component.fromBase64Encoding (part->getAllSubText());
        return component;
    }

    Format format()
    {
        return { "VST3", [this] (int i, const juce::MemoryBlock& block) { return load (i, wrapForVst3Host (block)); },
                 [this] (int i, const juce::MemoryBlock& saved) { return load (i, saved); },
                 [this] (int i) { juce::MemoryBlock s; plugins[i]->getStateInformation (s); return s; },
                 [] (const juce::MemoryBlock& saved) { return pluginDocumentOfVst3 (saved); },
                 [] (const juce::MemoryBlock& saved) { return componentOf (saved).getSize(); } };
    }
};

// The values of ids that are no parameter here, in document order.
std::vector<Carried> carriedOf (const juce::XmlElement& doc)
{
    std::vector<Carried> carried;
    for (const auto* p : doc.getChildWithTagNameIterator ("PARAM"))
        if (expectedIndexOf (p->getStringAttribute ("id").toRawUTF8()) < 0)
            carried.push_back ({ p->getStringAttribute ("id"), p->getStringAttribute ("value") });
    return carried;
}

// A state the first instance saved, loaded into the second and saved again: the same bytes.
void expectSavedAgainAlike (const Format& format, const juce::MemoryBlock& first)
{
    EXPECT_TRUE (format.loadSaved (1, first));
    EXPECT_EQ (format.save (1), first) << "written again differently";
}

// Loads a state into the first instance, saves it, loads that into the second and saves again:
// the two saves are the same bytes, inside the reader's cap, and the first holds the name and
// carried values expected. Returns the first save.
juce::MemoryBlock expectRoundTrip (const Format& format, const juce::MemoryBlock& document, const juce::String& expectedName,
                                   const std::vector<Carried>& expectedCarried, const std::string& what)
{
    SCOPED_TRACE (std::string (format.name) + ": " + what);
    EXPECT_TRUE (format.loadDocument (0, document));
    const auto first = format.save (0);
    const auto doc = format.documentOf (first);
    if (doc == nullptr)
    {
        ADD_FAILURE() << "no state saved";
        return first;
    }
    EXPECT_LT (format.documentSize (first), stateCap / 2);
    EXPECT_EQ (doc->getStringAttribute ("presetName"), expectedName);
    EXPECT_EQ (doc->getStringAttribute ("presetBank"), "user");
    EXPECT_DOUBLE_EQ (doc->getDoubleAttribute ("uiSize"), 1.25);

    const auto carried = carriedOf (*doc);
    EXPECT_EQ (carried.size(), expectedCarried.size());
    for (size_t i = 0; i < std::min (carried.size(), expectedCarried.size()); ++i)
    {
        EXPECT_EQ (carried[i].id, expectedCarried[i].id) << i;
        EXPECT_EQ (carried[i].value, expectedCarried[i].value) << i;
    }

    expectSavedAgainAlike (format, first);
    return first;
}

// The most carried values kept, each with the longest id and value kept, of the characters that
// JUCE's writer spends the most bytes on.
std::vector<Carried> mostAndLongestCarried()
{
    std::vector<Carried> carried;
    for (int i = 0; i < carriedValues; ++i)
    {
        const auto number = juce::String (i).paddedLeft ('0', 4);
        carried.push_back ({ "future" + number + krobtest::repeatedBytes (beyondUnicode, carriedTextChars - 10),
                             krobtest::repeatedBytes (beyondUnicode, carriedTextChars) });
    }
    return carried;
}

void expectEveryKindOfNameRoundTrips (const Format& format)
{
    std::string controls;
    for (int i = 1; i < 0x20; ++i)
        controls += (char) i;
    controls += '\x7f';

    struct Case
    {
        const char* what;
        juce::String name;
        juce::String expected;
        std::vector<Carried> carried;
    };
    const auto cut = [] (const juce::String& name) { return name.substring (0, longestName); };
    const Case cases[] = {
        { "ampersands", krobtest::repeatedBytes ("&", longestName), {}, {} },
        { "double quotes", krobtest::repeatedBytes ("\"", longestName), {}, {} },
        { "angle brackets", krobtest::repeatedBytes ("<>", longestName / 2), {}, {} },
        { "line breaks", krobtest::repeatedBytes ("\r\n", longestName / 2), {}, {} },
        { "control characters", krobtest::repeatedBytes (controls, 8).substring (0, longestName), {}, {} },
        { "two-byte characters", krobtest::repeatedBytes ("\xc3\xa9", longestName), {}, {} },
        { "three-byte characters", krobtest::repeatedBytes ("\xe2\x82\xac", longestName), {}, {} },
        { "four-byte characters", krobtest::repeatedBytes ("\xf0\x9f\x98\x80", longestName), {}, {} },
        { "surrogates", krobtest::repeatedBytes (surrogate + "\xed\xbf\xbf", longestName / 2), {}, {} },
        { "beyond U+10FFFF", krobtest::repeatedBytes ("\xf4\x90\x80\x80" + beyondUnicode, longestName / 2), {}, {} },
        { "one character too long", krobtest::repeatedBytes ("x", longestName + 1), cut (krobtest::repeatedBytes ("x", longestName + 1)), {} },
        { "the most and longest values of a later version", "Later", {}, mostAndLongestCarried() },
    };
    for (const auto& c : cases)
        expectRoundTrip (format, stateWith (c.name, c.carried), c.expected.isEmpty() ? c.name : c.expected, c.carried, c.what);

    // Written back whole, as references, this name would take more than twice the cap.
    const auto [longest, name] = stateWithTheLongestName();
    ASSERT_GT (longest.getSize(), stateCap - 8);
    expectRoundTrip (format, longest, cut (name), {}, "the longest name the reader takes");
}

// States an earlier version wrote for an instance whose preset came from a file name that is not
// UTF-8: each loads with its values, name and scale, and saves to the bytes that version wrote.
void expectEarlierStatesLoadAndSaveAlike (const Format& format, const char* kind)
{
    struct Case
    {
        const char* nameBytes;
        const char* file;
    };
    const Case cases[] = {
        { "Kick \xed\xa0\x80", "host-state-user-preset-kick-ED-A0-80" },
        { "Kick \xf4\x90\x80\x80", "host-state-user-preset-kick-F4-90-80-80" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        juce::MemoryBlock written;
        ASSERT_TRUE (juce::File (KROB_HOST_FIXTURES).getChildFile (juce::String (c.file) + kind).loadFileAsData (written));
        EXPECT_TRUE (format.loadSaved (0, written));
        const auto saved = format.save (0);
        EXPECT_EQ (saved, written) << "saved differently from the earlier version";

        const auto doc = format.documentOf (saved);
        ASSERT_NE (doc, nullptr);
        EXPECT_EQ (doc->getStringAttribute ("presetName"), krobtest::fromBytes (c.nameBytes));
        EXPECT_EQ (doc->getStringAttribute ("presetBank"), "user");
        EXPECT_DOUBLE_EQ (doc->getDoubleAttribute ("uiSize"), 1.25);
        juce::StringPairArray values;
        for (const auto* p : doc->getChildWithTagNameIterator ("PARAM"))
            values.set (p->getStringAttribute ("id"), p->getStringAttribute ("value"));
        for (auto [id, value] : { std::pair { "smash", "7.5" }, { "grit", "2.25" }, { "bite", "3.299999952316284" },
                                  { "stmode", "2.0" }, { "mix", "80.0" }, { "tone", "-1.5" } })
            EXPECT_EQ (values[id], value) << id;
    }
}

// Preset files whose names are not UTF-8, as a pack unpacked from another system's archive brings
// them, and the names they are known by: Latin-1 letters and signs read as such (JUCE ran "Caf\xe9
// Room" into its extension, so that it could not be loaded, and turned "\xbd" into "=", so that a
// project named no file), and the bytes of a surrogate and of a lead byte beyond Unicode, by which
// earlier versions' projects named them.
struct ForeignFile
{
    std::string bytes;
    juce::String name;
};
const ForeignFile foreignFiles[] = {
    { "Kick \xed\xa0\x80", krobtest::fromBytes ("Kick \xed\xa0\x80") },
    { "\xf4\x90\x80\x80", krobtest::fromBytes ("\xf4\x90\x80\x80") },
    { "Room \xbd", juce::String::fromUTF8 ("Room \xc2\xbd") },
    { "Caf\xe9 Room", juce::String::fromUTF8 ("Caf\xc3\xa9 Room") },
};
constexpr const char* foreignContent = "<KROBPRESET smash=\"6\" grit=\"1.5\"/>";

juce::File presetsFolder() { return pluginSettings()->getFile().getSiblingFile ("Presets"); }

std::string pathOf (const ForeignFile& f) { return presetsFolder().getFullPathName().toStdString() + "/" + f.bytes + ".krob"; }

std::set<std::string> entriesOfPresetsFolder() { return krobtest::entriesOf (presetsFolder().getFullPathName().toStdString()); }

// Those files alone in the presets folder.
void putForeignPresets()
{
    const auto folder = presetsFolder();
    folder.deleteRecursively();
    folder.createDirectory();
    for (const auto& f : foreignFiles)
        EXPECT_TRUE (krobtest::putBytesAt (pathOf (f), foreignContent));
}

juce::String presetNameIn (const Format& format, const juce::MemoryBlock& saved)
{
    const auto doc = format.documentOf (saved);
    return doc != nullptr ? doc->getStringAttribute ("presetName") : juce::String();
}

// Steps to each user preset with the top bar's arrow, as a person does: each becomes the instance's
// preset under its readable name, which every state saved then carries exactly, byte for byte, and
// reads back the same. A project saved with each reopens with it, and the top bar's SAVE then
// writes that very file, never a new one beside it.
template <typename Pump>
void expectForeignNamesRoundTrip (const Format& format, juce::Rectangle<int> editorOnScreen, Pump&& pump)
{
    std::set<std::string> expected;
    for (const auto& f : foreignFiles)
        expected.insert (f.name.toStdString());
    XTestInput input;
    ASSERT_TRUE (input.isAvailable());
    const auto previous = editorOnScreen.getPosition() + juce::Point<int> (125, 20);
    const auto saveKey = editorOnScreen.getPosition() + juce::Point<int> (502, 19);

    std::map<std::string, juce::MemoryBlock> projects;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto before = presetNameIn (format, format.save (0));
        input.click (previous.x, previous.y);
        ASSERT_TRUE (pumpUntilWith ([&] { return presetNameIn (format, format.save (0)) != before; }, 5000, [&] { pump (10); }))
            << "the arrow loaded no preset after " << before.toStdString();
        const auto saved = format.save (0);
        const auto name = presetNameIn (format, saved).toStdString();
        EXPECT_EQ (expected.count (name), 1u) << "not the name of a file: " << name;
        projects[name] = saved;
        expectSavedAgainAlike (format, saved);
    }
    std::set<std::string> seen;
    for (const auto& [name, state] : projects)
        seen.insert (name);
    EXPECT_EQ (seen, expected);

    const auto entries = entriesOfPresetsFolder();
    for (const auto& f : foreignFiles)
    {
        SCOPED_TRACE (f.name.toStdString());
        const auto project = projects.find (f.name.toStdString());
        ASSERT_NE (project, projects.end());
        ASSERT_TRUE (format.loadSaved (0, project->second));
        pump (50);
        EXPECT_EQ (presetNameIn (format, format.save (0)).toStdString(), f.name.toStdString());

        input.click (saveKey.x, saveKey.y);
        EXPECT_TRUE (pumpUntilWith ([&] { return krobtest::bytesAt (pathOf (f)) != foreignContent; }, 5000, [&] { pump (10); }))
            << "SAVE did not write the preset's own file";
        EXPECT_EQ (krobtest::bytesAt (pathOf (f)).rfind ("<?xml", 0), 0u);
        EXPECT_EQ (entriesOfPresetsFolder(), entries) << "SAVE made or removed a file";
    }
}
} // namespace

TEST (HostStateRoundTrip, ClapWritesWhatItReadsOfEveryKindOfName)
{
    ClapPair pair;
    ASSERT_TRUE (pair.created);
    expectEveryKindOfNameRoundTrips (pair.format());
}

TEST (HostStateRoundTrip, Vst3WritesWhatItReadsOfEveryKindOfName)
{
    Vst3Pair pair;
    ASSERT_TRUE (pair.created);
    expectEveryKindOfNameRoundTrips (pair.format());
}

TEST (HostStateRoundTrip, ClapReadsAndWritesAlikeWhatAnEarlierVersionWrote)
{
    ClapPair pair;
    ASSERT_TRUE (pair.created);
    expectEarlierStatesLoadAndSaveAlike (pair.format(), ".clap-state.bin");
}

TEST (HostStateRoundTrip, Vst3ReadsAndWritesAlikeWhatAnEarlierVersionWrote)
{
    Vst3Pair pair;
    ASSERT_TRUE (pair.created);
    expectEarlierStatesLoadAndSaveAlike (pair.format(), ".vst3-juce-host-state.bin");
}

TEST (HostStateRoundTripEditor, ClapCarriesTheNamesOfPresetFilesThatAreNotUtf8)
{
    openPluginEditorsQuietly();
    putForeignPresets();
    ClapPair pair;
    ASSERT_TRUE (pair.created);
    auto& host = pair.hosts[0];
    ASSERT_TRUE (host.openGui());
    waitUntilCovered (host.guiWindow->id(), juce::Colour (0xFF000000 | HostWindow::background), [&] (int ms) { host.pump (ms); });
    expectForeignNamesRoundTrip (pair.format(), screenBoundsOfWindow (host.guiWindow->id()), [&] (int ms) { host.pump (ms); });
    host.closeGui();
}

TEST (HostStateRoundTripEditor, Vst3CarriesTheNamesOfPresetFilesThatAreNotUtf8)
{
    openPluginEditorsQuietly();
    putForeignPresets();
    Vst3Pair pair;
    ASSERT_TRUE (pair.created);
    std::unique_ptr<juce::AudioProcessorEditor> editor (pair.plugins[0]->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return editor->getWidth() == 1000 && editor->getHeight() == 360; }, 3000));
    const auto window = (unsigned long) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle();
    waitUntilCovered (window, juce::Colours::black, [] (int ms) { pumpMessages (ms); });
    expectForeignNamesRoundTrip (pair.format(), screenBoundsOfWindow (window), [] (int ms) { pumpMessages (ms); });
    editor.reset();
    pumpMessages (20);
}
