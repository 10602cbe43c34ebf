/*
 * Fills the About card's record for this product and answers the card's callbacks. The update
 * state is mapped from the process's UpdateChecker onto the card's codes 0 to 3, and the manual is
 * opened locally when possible. Logos come from the embedded resource table as SVG, looked up by
 * their source file name. The manual is looked for as a PDF below the documents folder, then below
 * the global applications folder, with the web page below the maker's site as the last resort.
 */
#include "about/KrobAbout.h"

#include "look/Palette.h"
#include "online/OpenExternally.h"
#include "online/UpdateChecker.h"
#include "resources/UiResources.h"

#include <cstring>

namespace solbrak::ui
{
namespace
{
juce::String manualPage()
{
    // The site address and the path are joined as they stand, so the path supplies the slash.
    return juce::String (makerWebsite) + manualPagePath;
}
} // namespace

ivra::AboutInfo aboutInfo()
{
    // checkNow is left empty here. updateState and openManual call the free functions each time,
    // so the card reads the checker's state at that moment rather than a copy.
    ivra::AboutInfo info;
    info.productName = JucePlugin_Name;
    info.monogram = loadEmbeddedDrawable ("monogram-cream.svg");
    info.wordmark = loadEmbeddedDrawable ("wordmark-cream.svg");
    info.makerLogo = loadEmbeddedDrawable ("ivra-horizontal-reversed.svg");
    info.version = JucePlugin_VersionString;
    info.build = buildNumber;
    info.manualUrl = manualPage();
    info.websiteUrl = makerWebsite;
    info.accent = ivra::palette::blue;
    info.updateState = [] { return aboutUpdateState(); };
    info.openManual = [] { openUserManual(); };
    return info;
}

ivra::AboutUpdate aboutUpdateState()
{
    return aboutUpdateState (ivra::online::UpdateChecker::instance());
}

ivra::AboutUpdate aboutUpdateState (const ivra::online::UpdateChecker& checker)
{
    using Checker = ivra::online::UpdateChecker;

    // An available update wins over whatever status the checker reports.
    if (checker.isUpdateAvailable())
        return { 2, checker.getInfo().latest };

    switch (checker.getStatus())
    {
        case Checker::upToDate:
        // newerAvailable reaches this switch only when isUpdateAvailable said no, and it is then
        // reported as up to date.
        case Checker::newerAvailable: return { 1, {} };
        case Checker::checkFailed: return { 3, {} };
        // Every other status, including one not yet reached, is shown as "Not checked".
        default: return { 0, {} };
    }
}

juce::File userManualIn (const juce::File& folder)
{
    // For example documents/<manufacturer>/<product>/<product>-User-Manual.pdf, with both names
    // taken from the plug-in's build settings.
    return folder.getChildFile (JucePlugin_Manufacturer)
        .getChildFile (JucePlugin_Name)
        .getChildFile (juce::String (JucePlugin_Name) + "-User-Manual.pdf");
}

void openUserManual()
{
    openUserManual (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                    juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory));
}

void openUserManual (const juce::File& documentsFolder, const juce::File& applicationsFolder)
{
    // The documents folder is tried first. A file that exists but fails to open moves the search
    // on to the next folder instead of giving up.
    for (const auto& folder : { documentsFolder, applicationsFolder })
    {
        const auto manual = userManualIn (folder);
        if (manual.existsAsFile() && ivra::online::openPath (manual))
            return;
    }

    // Nothing to report when the browser does not open either: the user is left where they were.
    ivra::online::openLink (manualPage());
}

std::unique_ptr<juce::Drawable> loadEmbeddedDrawable (const char* sourceFileName)
{
    // A null name returns an empty pointer before strcmp could read it.
    if (sourceFileName == nullptr)
        return {};

    // A table entry that is empty or does not parse does not end the search: a later entry of
    // the same name may still serve.
    for (int i = 0; i < uiResources::resourceCount; ++i)
    {
        // A linear scan over the table, matching the original source file name rather than the
        // resource's own name.
        if (std::strcmp (uiResources::sourceFileNames[i], sourceFileName) != 0)
            continue;

        int size = 0;
        const auto* data = uiResources::getNamedResource (uiResources::resourceNames[i], size);
        if (data == nullptr || size <= 0)
            continue;

        // The length is passed explicitly, so the resource bytes need no terminating zero.
        if (const auto svg = juce::parseXML (juce::String::fromUTF8 (data, size)))
            return juce::Drawable::createFromSVG (*svg);
    }
    return {};
}
} // namespace solbrak::ui
