// A second process for the preset tests: another host, or the other plug-in format, with the same
// presets folder. HOME (and XDG_DATA_HOME, for the trash) come from the test that starts it.
//
//   save-loop <name> <count>   saves the user preset <name> (about 10 kB) over and over, printing
//                              "saving" first; exits 0 when every save was kept
//   list                       lists the user presets, the process's first reading of the folder,
//                              and prints their names, one a line
//   trash <count>              moves the user presets "P0" to "P<count - 1>" to the trash, printing
//                              "trashing" first
//   save <name> <smash>        saves the user preset <name> (over one that exists) with that value
//   rename <old> <new>         renames a user preset; exits 0 when it was renamed
//   delete <name>              deletes a user preset; exits 0 when it was deleted
//   rename-loop <a> <b>        renames <a> to <b> and back, over and over, printing "renaming"
//                              first, until it is killed
//   rename-killed <a> <b> <n>  renames <a> to <b> and kills itself at step <n> of the rename
//                              (solbrak::RenameStep)
#include "presets/PresetFiles.h"

#include <csignal>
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

int save (const juce::String& name, double smash)
{
    solbrak::PresetFile preset;
    preset.name = name;
    preset.values.set ("smash", smash);
    juce::String saved;
    return solbrak::saveUserPresetFile (preset, true, saved) == solbrak::presetSaved ? 0 : 1;
}

int renameLoop (const juce::String& a, const juce::String& b)
{
    std::printf ("renaming\n");
    std::fflush (stdout);
    for (bool forth = true;; forth = ! forth)
        if (! solbrak::renameUserPresetFile (forth ? a : b, forth ? b : a).done())
            return 1;
}

int renameKilled (const juce::String& a, const juce::String& b, int step)
{
    static int stepToDie = 0;
    stepToDie = step;
    solbrak::setPresetRenameHook ([] (solbrak::RenameStep at)
    {
        if ((int) at == stepToDie)
            ::raise (SIGKILL);
    });
    solbrak::renameUserPresetFile (a, b);
    std::printf ("not cut short\n");
    return 1;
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

    const auto text = [argv] (int i) { return juce::String (juce::CharPointer_UTF8 (argv[i])); };
    if (mode == "save" && argc == 4)
        return save (text (2), std::atof (argv[3]));
    if (mode == "rename" && argc == 4)
        return solbrak::renameUserPresetFile (text (2), text (3)).done() ? 0 : 1;
    if (mode == "delete" && argc == 3)
        return solbrak::deleteUserPreset (text (2)).done() ? 0 : 1;
    if (mode == "rename-loop" && argc == 4)
        return renameLoop (text (2), text (3));
    if (mode == "rename-killed" && argc == 5)
        return renameKilled (text (2), text (3), std::atoi (argv[4]));

    std::fprintf (stderr, "usage: %s save-loop <name> <count> | list | save <name> <smash> | rename <old> <new> | delete <name> | rename-loop <a> <b> | rename-killed <a> <b> <step> | trash <count>\n", argv[0]);
    return 2;
}
