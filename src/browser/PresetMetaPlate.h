#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

namespace ivra
{
// The card on which the user names a preset and gives it a category, tags and a one-line
// description, over a blurred picture of the editor. It knows nothing of presets or files: it
// gets starting values and options and hands the edited values to onSave. It owns itself: it
// deletes itself shortly after it closes, and at once when the component it covers goes.
class PresetMetaPlate : public juce::Component,
                        public juce::TextEditor::Listener,
                        public juce::ComponentListener
{
public:
    struct Values
    {
        juce::String name;
        juce::String category;
        juce::StringArray tags;
        juce::String description;
    };

    struct Options
    {
        juce::StringArray categories;                                 // empty: "User" alone
        std::function<juce::StringArray (const juce::String&)> parseTags; // empty: the plate's own rule
        juce::StringArray knownTags;                                  // offered while a tag is typed
    };

    // The plate's text fields repaint the plate when they gain or lose the focus, so the field
    // highlights follow the keyboard.
    class Box : public juce::TextEditor
    {
    public:
        void focusGained (FocusChangeType cause) override;
        void focusLost (FocusChangeType cause) override;
    };

    PresetMetaPlate (juce::Image backdrop, const juce::String& title, bool nameEditable, const Values& values, Options options,
                     std::function<void (const Values&)> onSave);
    ~PresetMetaPlate() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    void componentBeingDeleted (juce::Component&) override;

    // Comma-separated text to tags: trimmed, without leading '#', lower case, each once.
    static juce::StringArray defaultParseTags (const juce::String& text);

private:
    friend PresetMetaPlate* openMetaPlate (juce::Component&, const juce::String&, bool, const Values&, Options,
                                           std::function<void (const Values&)>, float);
    friend struct PresetMetaPlateInspector; // lets the tests read the tags, hover and close state

    struct TagLayout
    {
        std::vector<juce::Rectangle<float>> chips; // the chips that fit, in tag order
        std::optional<juce::Rectangle<float>> badge;
        juce::Rectangle<float> addSlot;
    };

    void close();
    void save();
    Values collectValues() const;
    juce::StringArray parseTagInput (const juce::String& text) const;
    void commitTagInput();
    void addTags (const juce::String& text);
    void removeTag (int index);
    juce::String tagSuggestion() const;
    void takeSuggestion();
    void openTagInput();
    void setCategoryIndex (int index);
    juce::PopupMenu categoryMenu();
    void showCategoryMenu();
    void setHovered (int value);

    int cardX() const;
    int cardY() const;
    juce::Rectangle<float> cardBounds() const;
    juce::Rectangle<float> nameBounds() const;
    juce::Rectangle<float> categoryBounds() const;
    juce::Rectangle<float> tagRowBounds() const;
    juce::Rectangle<float> descriptionBounds() const;
    juce::Rectangle<float> saveBounds() const;
    juce::Rectangle<float> cancelBounds() const;
    TagLayout tagLayout() const;
    static juce::Rectangle<int> boxBounds (juce::Rectangle<float> field);

    static void styleBox (juce::TextEditor& box, const juce::Font& font, juce::Colour colour);
    static void drawField (juce::Graphics&, juce::Rectangle<float> r, bool lit);
    static void drawPlateKey (juce::Graphics&, juce::Rectangle<float> r, const juce::String& text, bool hovered, bool primary);
    static void drawScrew (juce::Graphics&, float x, float y);

    juce::Component::SafePointer<juce::Component> host;
    juce::Image backdrop;
    juce::String title;
    bool nameEditable = true;
    Options options;
    std::function<void (const Values&)> onSave;
    Box nameBox;
    Box descriptionBox;
    Box tagBox;
    juce::StringArray tags;
    int categoryIndex = 0;
    bool tagInputOpen = false;
    int hovered = 0; // 0 nothing, 1 SAVE, 2 CANCEL, 3 "+ ADD TAG", 4 category field, 10 + i chip i
    bool closed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetMetaPlate)
};

// Opens a plate over the host, laid out in the host's size divided by scale and drawn scale
// times larger, so it covers the host exactly. The plate owns itself; nobody deletes it.
PresetMetaPlate* openMetaPlate (juce::Component& host, const juce::String& title, bool nameEditable,
                                const PresetMetaPlate::Values& values, PresetMetaPlate::Options options,
                                std::function<void (const PresetMetaPlate::Values&)> onSave, float scale);
} // namespace ivra
