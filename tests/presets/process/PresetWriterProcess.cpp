// A second process for the preset tests: another host, or the other plug-in format, with the same
// presets folder. HOME (and XDG_DATA_HOME, for the trash) come from the test that starts it.
//
//   save-loop <name> <count>   saves the user preset <name> (about 10 kB) over and over, printing
//                              "saving" first; exits 0 when every save was kept
//   list                       lists the user presets, the process's first reading of the folder,
//                              and prints their names, one a line
//   trash <count>              moves the user presets "P0" to "P<count - 1>" to the trash, printing
//                              "trashing" first
#include "presets/PresetFiles.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
int saveLoop (const juce::String& name, int count)
{
    solbrak::PresetFile preset;
    preset.name = name;
    preset.meta.description = juce::String::repeatedString ("long ", 2000);
    std::printf ("saving\n");
    std::fflush (stdout);

    int failed = 0;
    for (int i = 0; i < count; ++i)
    {
        preset.values.set ("smash", (double) (i % 10));
        juce::String saved;
        if (solbrak::saveUserPresetFile (preset, true, saved) != solbrak::presetSaved)
            ++failed;
    }
    std::printf ("%d of %d saves not kept\n", failed, count);
    return failed == 0 ? 0 : 1;
}

int trash (int count)
{
    std::printf ("trashing\n");
    std::fflush (stdout);
    int failed = 0;
    for (int i = 0; i < count; ++i)
        failed += solbrak::deleteUserPreset ("P" + juce::String (i)).done() ? 0 : 1;
    return failed == 0 ? 0 : 1;
}

int list()
{
    for (const auto& preset : solbrak::listUserPresets())
        std::printf ("%s\n", preset.name.toRawUTF8());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "save-loop" && argc == 4)
        return saveLoop (juce::String (juce::CharPointer_UTF8 (argv[2])), std::atoi (argv[3]));
    if (mode == "list")
        return list();
    if (mode == "trash" && argc == 3)
        return trash (std::atoi (argv[2]));

    std::fprintf (stderr, "usage: %s save-loop <name> <count> | list | trash <count>\n", argv[0]);
    return 2;
}
