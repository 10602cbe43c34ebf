#include "presets/Trash.h"

#include "presets/FileMoves.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <cstdlib>
 #include <cstring>
 #include <ctime>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace solbrak
{
#if JUCE_LINUX || JUCE_BSD

namespace
{
// The home trash of the freedesktop.org trash layout.
juce::File homeTrash()
{
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    const char* dataHome = std::getenv ("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/')
        return juce::File (juce::CharPointer_UTF8 (dataHome)).getChildFile ("Trash");

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Trash");
}

// The trash and its two sub-folders are private to the user.
bool makePrivateFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;
    if (! folder.getParentDirectory().createDirectory())
        return false;
    return ::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0 || folder.isDirectory();
}

// Percent-encodes every byte of the UTF-8 path except unreserved characters and '/'.
juce::String encodeTrashPath (const juce::String& path)
{
    juce::String out;
    for (const auto* p = path.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = (unsigned char) *p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            out << (char) c;
        else
            out << "%" << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
    }
    return out;
}

juce::String localDeletionDate()
{
    const auto now = std::time (nullptr);
    std::tm local {};
    ::localtime_r (&now, &local);
    char text[32] = {};
    std::strftime (text, sizeof (text), "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

juce::String trashName (const juce::File& file, int attempt)
{
    if (attempt == 0)
        return file.getFileName();
    return file.getFileNameWithoutExtension() + " " + juce::String (attempt + 1) + file.getFileExtension();
}
} // namespace

bool moveFileToTrash (const juce::File& file)
{
    struct stat fileInfo;
    if (::lstat (file.getFullPathName().toRawUTF8(), &fileInfo) != 0)
        return false;

    const auto trash = homeTrash();
    const auto filesFolder = trash.getChildFile ("files");
    const auto infoFolder = trash.getChildFile ("info");

    if (! makePrivateFolder (trash) || ! makePrivateFolder (filesFolder) || ! makePrivateFolder (infoFolder))
        return false;

    // The home trash serves files on its own file system only; a rename cannot cross devices.
    struct stat trashInfo;
    if (::stat (filesFolder.getFullPathName().toRawUTF8(), &trashInfo) != 0 || trashInfo.st_dev != fileInfo.st_dev)
        return false;

    const auto record = "[Trash Info]\nPath=" + encodeTrashPath (file.getFullPathName())
                        + "\nDeletionDate=" + localDeletionDate() + "\n";

    constexpr int maxAttempts = 1000;
    for (int attempt = 0; attempt < maxAttempts; ++attempt)
    {
        const auto name = trashName (file, attempt);
        const auto infoFile = infoFolder.getChildFile (name + ".trashinfo");
        const auto target = filesFolder.getChildFile (name);

        // Creating the record exclusively claims the name against other programs trashing now.
        const int fd = ::open (infoFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return false;
        }

        const auto* bytes = record.toRawUTF8();
        const auto length = std::strlen (bytes);
        const bool written = ::write (fd, bytes, length) == (ssize_t) length;
        const bool closed = ::close (fd) == 0;

        if (! written || ! closed)
        {
            infoFile.deleteFile();
            return false;
        }

        if (moveFileWithoutReplacing (file, target))
            return true;

        infoFile.deleteFile();

        // A stray file already holds the name in files/: try the next one.
        if (target.exists() || target.isSymbolicLink())
            continue;
        return false;
    }
    return false;
}

#else

bool moveFileToTrash (const juce::File& file)
{
    return file.exists() && file.moveToTrash() && ! file.exists();
}

#endif
} // namespace solbrak
