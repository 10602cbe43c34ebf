#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace ivra
{
// What the card shows about updates. state: 0 not checked, 1 up to date, 2 newer version
// available, 3 could not check; latest is the newer version while state is 2, else empty.
struct AboutUpdate
{
    int state = 0;
    juce::String latest;
};

// Everything the About card shows or triggers. The card knows nothing of the processor, the
// editor or the update checker; its owner fills this record.
struct AboutInfo
{
    juce::String productName;
    // Any of the three may be empty; the card then draws its fallback.
    std::shared_ptr<juce::Drawable> monogram;
    std::shared_ptr<juce::Drawable> wordmark;
    std::shared_ptr<juce::Drawable> makerLogo;
    juce::String version;
    int build = 0; // 0 or less leaves the build out of the version row
    juce::String manualUrl;
    juce::String websiteUrl;
    juce::Colour accent;
    std::function<AboutUpdate()> updateState;
    std::function<void()> openManual;
    // Starts a check; the card's reply function receives the answer text. The reply may be
    // called after the card is gone.
    std::function<void (std::function<void (const juce::String&)>)> checkNow;
};

// The content of the About overlay: monogram and wordmark on a dark left column, the version and
// update rows on the right, three keys and the maker's logo. Sized by its owner (960 x 420 in the
// editor). Message thread only.
class AboutCard : public juce::Component
{
public:
    // A text key that is either a glass key or, with an accent, filled with that colour.
    class Key : public juce::Button
    {
    public:
        Key (const juce::String& label, const juce::Colour* accentColour);

        // Owned elsewhere; null for a plain glass key.
        const juce::Colour* accent;

    protected:
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Key)
    };

    struct Row
    {
        juce::String label;
        juce::String value;
        bool highlight = false;
    };

    explicit AboutCard (AboutInfo aboutInfo);
    ~AboutCard() override;

    // Reads the update state again and rebuilds the rows; the owner calls it whenever the update
    // checker reports.
    void refreshRows();

    void paint (juce::Graphics& g) override;
    void resized() override;

    const std::vector<Row>& getRows() const noexcept { return rows; }

    // Top of the first row for a card of this height.
    static int rowsTop (int height, int rowCount);
    // The label text of the web-site key: the address without its scheme, in capitals.
    static juce::String websiteLabel (const juce::String& websiteUrl);

private:
    void startCheck();

    AboutInfo info;
    AboutUpdate update;
    bool checking = false;
    juce::String message;
    std::vector<Row> rows;
    Key checkKey;
    Key manualKey;
    Key websiteKey;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutCard)
};
} // namespace ivra
