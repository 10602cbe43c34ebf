#pragma once

#include "settings/Settings.h"

namespace krobtest
{
// Editors made by tests open without the two things an editor may start on its own: the
// quick-start greeting (only the first editor of a settings file shows it, and the tests of a
// program share one settings file in no fixed order) and the automatic update check (tests do
// not reach the update server). Tests that look at either set it up themselves.
inline void openEditorsQuietly()
{
    auto* settings = ivra::settings::getSettings();
    settings->setValue ("quickStartSeen", true);
    settings->setValue ("quickStartAtStartup", false);
    settings->setValue ("checkForUpdates", false);
    settings->saveIfNeeded();
}
} // namespace krobtest
