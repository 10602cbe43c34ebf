/*
 * Writes through a juce::TemporaryFile, which takes the file's place only after the stream has
 * opened, written and flushed without error.
 */
#include "readers/ReplaceFile.h"

namespace ivra::readers
{
bool replaceFileContent (const juce::File& file, const void* data, size_t size)
{
    if (file.getFullPathName().isEmpty())
        return false;

    juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk() || ! out.write (data, size))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    // Reached only once the inner scope has closed the stream, so every byte has been handed over
    // before the swap.
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace ivra::readers
