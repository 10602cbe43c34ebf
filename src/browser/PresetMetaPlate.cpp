/*
 * A self-owning card for editing a preset's name, category, tags and description. openMetaPlate
 * blurs a snapshot of the host, then adds the plate over it at the host's scale and listens for
 * the host's deletion. Typed tags become chips on comma, Return, Tab or focus loss. Save gathers
 * the values, including any uncommitted tag text, and hands them to onSave. Close hides the plate
 * at once and deletes it later from the message loop. Every rectangle is computed from the card's
 * corner on each call, so hit tests and painting always agree.
 */
#include "browser/PresetMetaPlate.h"

#include "look/FontCompat.h"
#include "look/Fonts.h"
#include "look/Palette.h"

#include <cmath>

namespace ivra
{
namespace
{
using R = juce::Rectangle<float>;

// Passed to the tag box as its input limit, so one typed tag holds at most 32 characters.
constexpr int maxTagLength = 32;

juce::Font keyFont() { return getFont (FontFace::condensedBold, 10.0f, 0.2f); }
// The same font as chipFont in the drawing file. Chips are measured here and drawn there, so the
// two must stay equal or the labels will not fit their chips.
juce::Font chipFont() { return getFont (FontFace::condensedSemiBold, 11.0f, 0.12f); }

float ceilWidth (const juce::Font& font, const juce::String& text)
{
    // Rounded up, so every width built from it is whole and never shorter than the measured text.
    return std::ceil (fontcompat::stringWidth (font, text));
}

bool isPlain (const juce::ModifierKeys& m)
{
    // Any modifier makes a key not plain, so combinations such as Shift+Return do nothing on the
    // plate.
    return ! (m.isShiftDown() || m.isCtrlDown() || m.isCommandDown() || m.isAltDown());
}
} // namespace

void PresetMetaPlate::Box::focusGained (FocusChangeType cause)
{
    juce::TextEditor::focusGained (cause);
    // The plate draws each field's lit outline from its box's focus, so the whole plate must
    // repaint, not just the box.
    if (auto* parent = getParentComponent())
        parent->repaint();
}

void PresetMetaPlate::Box::focusLost (FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);
    if (auto* parent = getParentComponent())
        parent->repaint();
}

// --- opening and closing --------------------------------------------------------------------

PresetMetaPlate* openMetaPlate (juce::Component& host, const juce::String& title, bool nameEditable,
                                const PresetMetaPlate::Values& values, PresetMetaPlate::Options options,
                                std::function<void (const PresetMetaPlate::Values&)> onSave, float scale)
{
    juce::Image backdrop;
    // This is a half-scale snapshot of the host and its children. paint stretches it back over the
    // whole plate, so the blur only works on a quarter of the pixels.
    const auto snapshot = host.createComponentSnapshot (host.getLocalBounds(), true, 0.5f);
    if (snapshot.isValid())
    {
        // A host of no size has no picture; the card is then drawn over the dim fill alone.
        const auto source = juce::SoftwareImageType().convert (snapshot.convertedToFormat (juce::Image::ARGB));
        backdrop = juce::Image (juce::Image::ARGB, source.getWidth(), source.getHeight(), true, juce::SoftwareImageType());
        // A 13-tap kernel with a Gaussian of 6 blurs the source into a freshly cleared image of
        // the same size.
        juce::ImageConvolutionKernel kernel (13);
        kernel.createGaussianBlur (6.0f);
        kernel.applyToImage (backdrop, source, source.getBounds());
    }

    auto* plate = new PresetMetaPlate (backdrop, title, nameEditable, values, std::move (options), std::move (onSave));
    // The plate is laid out at the host's size over scale, then scaled back up. For example, a 960
    // by 600 host at scale 1.5 gives a 640 by 400 plate drawn over all 960 by 600.
    plate->setBounds (0, 0, juce::roundToInt ((float) host.getWidth() / scale), juce::roundToInt ((float) host.getHeight() / scale));
    plate->setTransform (juce::AffineTransform::scale (scale));
    host.addAndMakeVisible (plate);
    // Recording and listening to the host lets its deletion reach componentBeingDeleted, which
    // deletes the plate along with it.
    plate->host = &host;
    host.addComponentListener (plate);

    plate->toFront (true);
    if (nameEditable)
        plate->nameBox.selectAll();
    // Focus can only go to a component on screen, so a plate over a hidden host opens without it.
    if (plate->isShowing())
        (nameEditable ? plate->nameBox : plate->descriptionBox).grabKeyboardFocus();
    return plate;
}

PresetMetaPlate::PresetMetaPlate (juce::Image backdropImage, const juce::String& titleText, bool editableName,
                                  const Values& values, Options opts, std::function<void (const Values&)> saveFunction)
    : backdrop (std::move (backdropImage)),
      title (titleText),
      nameEditable (editableName),
      options (std::move (opts)),
      onSave (std::move (saveFunction))
{
    setWantsKeyboardFocus (true);
    // Keeps at least one category, so categoryIndex always names a real entry.
    if (options.categories.isEmpty())
        options.categories.add ("User");

    styleBox (nameBox, getFont (FontFace::condensedBold, 15.0f, 0.02f),
              nameEditable ? palette::paperTinted : palette::paperTinted.withAlpha (0.55f));
    styleBox (descriptionBox, getFont (FontFace::regular, 13.0f, 0.0f), palette::silverTinted);
    styleBox (tagBox, chipFont(), palette::silverTinted);
    tagBox.setIndents (6, 0);

    nameBox.setText (values.name, false);
    nameBox.setReadOnly (! nameEditable);
    nameBox.setCaretVisible (nameEditable);
    descriptionBox.setText (values.description, false);
    descriptionBox.setTextToShowWhenEmpty ("One line, optional", palette::mistTinted.withAlpha (0.6f));
    tagBox.setTextToShowWhenEmpty ("tag", palette::mistTinted.withAlpha (0.6f));
    tagBox.setInputRestrictions (maxTagLength);

    for (auto* box : { &nameBox, &descriptionBox, &tagBox })
        box->addListener (this);
    addAndMakeVisible (nameBox);
    addAndMakeVisible (descriptionBox);
    addChildComponent (tagBox);

    // Stored tags pass the same rule as typed ones.
    tags = parseTagInput (values.tags.joinIntoString (","));
    // indexOf gives -1 for an unknown or empty category, which falls back to the first one.
    categoryIndex = std::max (0, options.categories.indexOf (values.category));
}

PresetMetaPlate::~PresetMetaPlate()
{
    if (auto* h = host.getComponent())
        h->removeComponentListener (this);
    for (auto* box : { &nameBox, &descriptionBox, &tagBox })
        box->removeListener (this);
}

void PresetMetaPlate::componentBeingDeleted (juce::Component& component)
{
    component.removeComponentListener (this);
    // Cleared before the delete so the destructor does not reach the dying host again. Nothing may
    // touch the plate after the delete.
    host = nullptr;
    delete this;
}

void PresetMetaPlate::close()
{
    // Stops a second close, and lets save, focus loss and the key handlers see that the plate is
    // on its way out.
    if (closed)
        return;
    closed = true;
    setVisible (false);
    juce::Component::SafePointer<PresetMetaPlate> safe (this);
    // Deletion waits for the message loop because close is called from the plate's own handlers.
    // If the host's deletion took the plate first, the safe pointer is null and nothing is
    // deleted.
    juce::MessageManager::callAsync ([safe] { delete safe.getComponent(); });
}

void PresetMetaPlate::save()
{
    if (closed)
        return;

    const auto values = collectValues();
    // An editable name must not be empty. If it is, nothing is saved and the name box takes the
    // focus back.
    if (! nameEditable || values.name.isNotEmpty())
    {
        // The owner may delete the plate while it handles the values (its editor closing, say):
        // the callback runs from a copy and the plate checks that it still exists afterwards.
        juce::Component::SafePointer<PresetMetaPlate> safe (this);
        if (auto callback = onSave)
            callback (values);
        if (safe != nullptr)
            close();
        return;
    }
    nameBox.grabKeyboardFocus();
}

PresetMetaPlate::Values PresetMetaPlate::collectValues() const
{
    Values v;
    v.name = nameBox.getText().trim();
    // categoryIndex always lies within the categories, which the constructor keeps non-empty and
    // setCategoryIndex clamps to.
    v.category = options.categories[categoryIndex];
    v.tags = tags;
    // Text still in the tag box counts, without being committed on the plate.
    for (const auto& tag : parseTagInput (tagBox.getText().trim()))
        v.tags.addIfNotAlreadyThere (tag);
    v.description = descriptionBox.getText().trim();
    return v;
}

// --- tags -----------------------------------------------------------------------------------

juce::StringArray PresetMetaPlate::defaultParseTags (const juce::String& text)
{
    // Example: " #Drums, drums ,Lo-Fi" gives drums and lo-fi. The '#' and spaces go, case is
    // lowered, and the repeated drums is kept once.
    juce::StringArray result;
    for (auto piece : juce::StringArray::fromTokens (text, ",", ""))
    {
        piece = piece.trim().trimCharactersAtStart ("#").trim().toLowerCase();
        if (piece.isNotEmpty())
            result.addIfNotAlreadyThere (piece);
    }
    return result;
}

juce::StringArray PresetMetaPlate::parseTagInput (const juce::String& text) const
{
    return options.parseTags ? options.parseTags (text) : defaultParseTags (text);
}

void PresetMetaPlate::addTags (const juce::String& text)
{
    // Each piece the parser returns goes through the parser again before it is added. Tags already
    // held are skipped.
    for (const auto& parsed : parseTagInput (text))
        for (const auto& tag : parseTagInput (parsed))
            tags.addIfNotAlreadyThere (tag);
}

void PresetMetaPlate::commitTagInput()
{
    addTags (tagBox.getText());
    // Cleared without a change message, so textEditorTextChanged does not commit a second time.
    // resized follows because new chips move the add slot, and the tag box with it.
    tagBox.setText ({}, false);
    resized();
    repaint();
}

void PresetMetaPlate::removeTag (int index)
{
    if (index < 0 || index >= tags.size())
        return;
    tags.remove (index);
    // Chip indices shift after a removal, so the hover is cleared until the mouse moves again.
    hovered = 0;
    resized();
    repaint();
}

juce::String PresetMetaPlate::tagSuggestion() const
{
    const auto typed = tagBox.getText().trim().toLowerCase();
    if (typed.isEmpty())
        return {};
    // Picks the first known tag, in the order given, that extends the typed text, differs from it
    // and is not yet held. Typing "dr" with known drone and drums offers drone. Only the typed
    // text is lowered.
    for (const auto& known : options.knownTags)
        if (known.startsWith (typed) && known != typed && ! tags.contains (known))
            return known;
    return {};
}

void PresetMetaPlate::takeSuggestion()
{
    const auto suggestion = tagSuggestion();
    if (suggestion.isEmpty())
        return;
    tagBox.setText (suggestion, false);
    commitTagInput();
}

void PresetMetaPlate::openTagInput()
{
    tagInputOpen = true;
    // Laid out before the box is shown, because the open slot is 120 px wide and the box takes the
    // slot's bounds.
    resized();
    tagBox.setVisible (true);
    tagBox.grabKeyboardFocus();
    repaint();
}

// --- category ------------------------------------------------------------------------------

void PresetMetaPlate::setCategoryIndex (int index)
{
    categoryIndex = std::clamp (index, 0, options.categories.size() - 1);
    repaint();
}

juce::PopupMenu PresetMetaPlate::categoryMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    // The menu runs asynchronously, so the safe pointer makes a pick that comes after the plate is
    // gone do nothing.
    juce::Component::SafePointer<PresetMetaPlate> safe (this);
    for (int i = 0; i < options.categories.size(); ++i)
        menu.addItem (options.categories[i], true, i == categoryIndex, [safe, i]
                      {
                          if (auto* plate = safe.getComponent())
                              plate->setCategoryIndex (i);
                      });
    return menu;
}

void PresetMetaPlate::showCategoryMenu()
{
    // The menu opens at the category field in screen coordinates, and is dismissed if the plate is
    // deleted while it shows.
    categoryMenu().showMenuAsync (juce::PopupMenu::Options()
                            .withTargetScreenArea (localAreaToGlobal (categoryBounds()).getSmallestIntegerContainer())
                            .withMinimumWidth (148)
                            .withDeletionCheck (*this));
}

// --- input ----------------------------------------------------------------------------------

void PresetMetaPlate::setHovered (int value)
{
    if (value == hovered)
        return;
    hovered = value;
    repaint();
}

void PresetMetaPlate::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.position;
    if (saveBounds().contains (p))
        return setHovered (1);
    if (cancelBounds().contains (p))
        return setHovered (2);
    if (categoryBounds().contains (p))
        return setHovered (4);

    const auto layout = tagLayout();
    // The add slot can be hovered only while the input is closed; once open, the tag box covers
    // it.
    if (! tagInputOpen && layout.addSlot.contains (p))
        return setHovered (3);
    for (size_t i = 0; i < layout.chips.size(); ++i)
        if (layout.chips[i].contains (p))
            return setHovered (10 + (int) i);
    setHovered (0);
}

void PresetMetaPlate::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    if (saveBounds().contains (p))
        return save();
    if (cancelBounds().contains (p))
        return close();
    if (categoryBounds().contains (p))
        return showCategoryMenu();

    const auto layout = tagLayout();
    for (size_t i = 0; i < layout.chips.size(); ++i)
        if (layout.chips[i].contains (p))
            return removeTag ((int) i); // the whole chip removes; its cross only marks it

    const auto slot = layout.addSlot;
    if (tagInputOpen)
    {
        // While the input is open, a click right of the slot and within its height lands where
        // paint draws the suggestion hint, and takes it. Other clicks do nothing here, since focus
        // loss closes the input.
        if (p.y >= slot.getY() && p.y <= slot.getBottom() && p.x >= slot.getRight())
            takeSuggestion();
        return;
    }
    // With the input closed, a click anywhere in the tag row, not only on the slot, opens it.
    if (slot.contains (p) || tagRowBounds().contains (p))
        openTagInput();
}

bool PresetMetaPlate::keyPressed (const juce::KeyPress& key)
{
    if (isPlain (key.getModifiers()))
    {
        if (key.isKeyCode (juce::KeyPress::returnKey))
            save();
        else if (key.isKeyCode (juce::KeyPress::escapeKey))
            close();
        else if (key.isKeyCode (juce::KeyPress::tabKey) && tagInputOpen)
            takeSuggestion();
    }
    // Nothing typed on the plate reaches the editor behind it.
    return true;
}

void PresetMetaPlate::textEditorTextChanged (juce::TextEditor& box)
{
    // A comma, typed or pasted, commits at once. Every change repaints so the suggestion hint
    // follows the text.
    if (&box == &tagBox && tagBox.getText().contains (","))
        commitTagInput();
    repaint();
}

void PresetMetaPlate::textEditorReturnKeyPressed (juce::TextEditor& box)
{
    // Return in a tag box that holds text commits the tag. Return anywhere else, or in an empty
    // tag box, saves.
    if (&box == &tagBox && tagBox.getText().trim().isNotEmpty())
        commitTagInput();
    else
        save();
}

void PresetMetaPlate::textEditorEscapeKeyPressed (juce::TextEditor& box)
{
    // The first Escape in a tag box with text clears it; the next one closes the plate.
    if (&box == &tagBox && tagBox.getText().isNotEmpty())
    {
        tagBox.setText ({}, false);
        tagBox.repaint();
        repaint();
        return;
    }
    close();
}

void PresetMetaPlate::textEditorFocusLost (juce::TextEditor& box)
{
    // Only the tag box reacts to focus loss. After close, the guard keeps the hiding plate from
    // committing tags or laying itself out again.
    if (&box != &tagBox || closed)
        return;
    if (tagBox.getText().trim().isNotEmpty())
        commitTagInput();
    tagInputOpen = false;
    tagBox.setVisible (false);
    resized();
    repaint();
}

// --- geometry -------------------------------------------------------------------------------

int PresetMetaPlate::cardX() const
{
    // Centres the 480 px card: a plate 640 wide gives 320 - 240 = 80. The rounding keeps the card
    // on whole pixels.
    return (int) std::lround ((double) getWidth() / 2.0 - 240.0);
}

int PresetMetaPlate::cardY() const
{
    return (int) std::lround ((double) getHeight() / 2.0 - 148.0);
}

// The field rectangles are offsets from the card's corner with 34 px margins on both sides: 34 +
// 412 = 446 = 480 - 34.
juce::Rectangle<float> PresetMetaPlate::cardBounds() const { return R ((float) cardX(), (float) cardY(), 480.0f, 296.0f); }
juce::Rectangle<float> PresetMetaPlate::nameBounds() const { return R ((float) cardX() + 34.0f, (float) cardY() + 81.0f, 250.0f, 30.0f); }
juce::Rectangle<float> PresetMetaPlate::categoryBounds() const { return R ((float) cardX() + 298.0f, (float) cardY() + 81.0f, 148.0f, 30.0f); }
juce::Rectangle<float> PresetMetaPlate::tagRowBounds() const { return R ((float) cardX() + 34.0f, (float) cardY() + 139.0f, 412.0f, 30.0f); }
juce::Rectangle<float> PresetMetaPlate::descriptionBounds() const { return R ((float) cardX() + 34.0f, (float) cardY() + 197.0f, 412.0f, 30.0f); }

juce::Rectangle<float> PresetMetaPlate::saveBounds() const
{
    // SAVE is its text width plus 28 px of padding, right-aligned to the margin at 446; CANCEL
    // sits 8 px left of it.
    const auto s = ceilWidth (keyFont(), "SAVE") + 28.0f;
    return { (float) cardX() + 446.0f - s, (float) cardY() + 248.0f, s, 26.0f };
}

juce::Rectangle<float> PresetMetaPlate::cancelBounds() const
{
    const auto c = ceilWidth (keyFont(), "CANCEL") + 28.0f;
    return { saveBounds().getX() - c - 8.0f, (float) cardY() + 248.0f, c, 26.0f };
}

PresetMetaPlate::TagLayout PresetMetaPlate::tagLayout() const
{
    const auto font = chipFont();
    const auto y = (float) cardY() + 144.0f;
    const auto right = (float) cardX() + 441.0f;
    const auto slotWidth = tagInputOpen ? 120.0f : ceilWidth (font, "+ ADD TAG") + 16.0f;

    TagLayout layout;
    // Chips start 5 px inside the tag row and 5 px below its top, which centres 20 px chips in the
    // 30 px row. The right limit is also 5 px inside the row.
    auto x = (float) cardX() + 39.0f;
    for (int i = 0; i < tags.size(); ++i)
    {
        // Room for the add slot, and for an overflow badge unless this is the last tag.
        const auto w = ceilWidth (font, tags[i].toUpperCase()) + 26.0f;
        // Example: at x 39, with a 66 px chip, a 70 px slot and more tags to come, 39 + 66 + 6 +
        // 70 + 40 = 221 stays under the limit. The loop stops at the first chip that does not fit,
        // so the chips are always a prefix of the tags.
        const auto needed = x + w + 6.0f + slotWidth + (i == tags.size() - 1 ? 0.0f : 40.0f);
        if (needed > right)
            break;
        layout.chips.push_back ({ x, y, w, 20.0f });
        x += w + 6.0f;
    }
    if ((int) layout.chips.size() < tags.size())
    {
        layout.badge = R { x, y, 34.0f, 20.0f };
        x += 40.0f;
    }
    layout.addSlot = { x, y, slotWidth, 20.0f };
    return layout;
}

juce::Rectangle<int> PresetMetaPlate::boxBounds (juce::Rectangle<float> field)
{
    // Sits one pixel inside the drawn field so the box leaves its outline uncovered. Each edge is
    // rounded separately.
    const auto inner = field.reduced (1.0f);
    return juce::Rectangle<int>::leftTopRightBottom (juce::roundToInt (inner.getX()), juce::roundToInt (inner.getY()),
                                                     juce::roundToInt (inner.getRight()), juce::roundToInt (inner.getBottom()));
}

void PresetMetaPlate::resized()
{
    nameBox.setBounds (boxBounds (nameBounds()));
    descriptionBox.setBounds (boxBounds (descriptionBounds()));
    tagBox.setBounds (tagLayout().addSlot.toNearestInt());
}

void PresetMetaPlate::styleBox (juce::TextEditor& box, const juce::Font& font, juce::Colour colour)
{
    box.applyFontToAllText (font);
    box.setJustification (juce::Justification::centredLeft);
    box.setIndents (10, 0);
    box.setBorder ({});
    // Clears every background and outline colour, so the field that paint draws shows through. The
    // 10 px indent matches the category text, which is drawn 10 px into its field.
    for (auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                     juce::TextEditor::focusedOutlineColourId, juce::TextEditor::shadowColourId })
        box.setColour (id, juce::Colours::transparentBlack);
    box.setColour (juce::TextEditor::textColourId, colour);
    box.setColour (juce::TextEditor::highlightedTextColourId, colour);
    box.setColour (juce::TextEditor::highlightColourId, palette::amber.withAlpha (0.3f));
    box.setColour (juce::CaretComponent::caretColourId, palette::amberPale);
}
} // namespace ivra
