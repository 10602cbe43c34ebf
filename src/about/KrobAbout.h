#pragma once

#include "about/AboutCard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ivra::online
{
class UpdateChecker;
}

// The product's side of the About card: its facts, its logos, the update state read from the
// checker and the user manual.
namespace solbrak
{
// The build of this release, shown on the About card and in the system information.
inline constexpr int buildNumber = 34;

// The maker's web site; the manual's web page lies below it.
inline constexpr const char* makerWebsite = "https://ivradsp.com";
inline constexpr const char* manualPagePath = "/krob/manual";
} // namespace solbrak

namespace solbrak::ui
{
// The card's record with everything but checkNow, which the editor fills.
ivra::AboutInfo aboutInfo();

// The update state of the process's checker, or of the given one.
ivra::AboutUpdate aboutUpdateState();
ivra::AboutUpdate aboutUpdateState (const ivra::online::UpdateChecker& checker);

// Opens the PDF manual from the user's documents folder, else from the global applications
// folder, else the manual's web page. The second form takes the two folders to look in.
void openUserManual();
void openUserManual (const juce::File& documentsFolder, const juce::File& applicationsFolder);

// Where the manual lies below either folder.
juce::File userManualIn (const juce::File& folder);

// The embedded SVG with that source file name ("wordmark-cream.svg"), or null when it is missing
// or does not parse.
std::unique_ptr<juce::Drawable> loadEmbeddedDrawable (const char* sourceFileName);
} // namespace solbrak::ui
