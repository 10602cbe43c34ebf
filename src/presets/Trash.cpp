#include "presets/Trash.h"

#include "presets/FileMoves.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <cstdio>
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

// Percent-encodes every byte of the path except unreserved characters and '/': the record names
// the file by its bytes, whatever their encoding.
std::string encodeTrashPath (const std::string& path)
{
    std::string out;
    for (const auto byte : path)
    {
        const auto c = (unsigned char) byte;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
        {
            out += (char) c;
        }
        else
        {
            char hex[4] {};
            std::snprintf (hex, sizeof (hex), "%%%02X", (unsigned) c);
            out += hex;
        }
    }
    return out;
}

std::string localDeletionDate()
{
    const auto now = std::time (nullptr);
    std::tm local {};
    ::localtime_r (&now, &local);
    char text[32] = {};
    std::strftime (text, sizeof (text), "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The name in the trash: the file's own, then with " 2", " 3" and so on before its extension.
std::string trashName (const std::string& fileName, int attempt)
{
    if (attempt == 0)
        return fileName;
    const auto dot = fileName.find_last_of ('.');
    const auto stemEnd = dot == std::string::npos || dot == 0 ? fileName.size() : dot;
    return fileName.substr (0, stemEnd) + " " + std::to_string (attempt + 1) + fileName.substr (stemEnd);
}
} // namespace

bool moveFileToTrash (const std::string& path)
{
    // A relative path in the record would name another file once the desktop restores it.
    struct stat fileInfo;
    const auto slash = path.find_last_of ('/');
    if (path.empty() || path[0] != '/' || slash + 1 == path.size() || ::lstat (path.c_str(), &fileInfo) != 0)
        return false;
    const auto fileName = path.substr (slash + 1);

    const auto trash = homeTrash();
    const auto filesFolder = trash.getChildFile ("files");
    const auto infoFolder = trash.getChildFile ("info");

    if (! makePrivateFolder (trash) || ! makePrivateFolder (filesFolder) || ! makePrivateFolder (infoFolder))
        return false;

    // The home trash serves files on its own file system only; a rename cannot cross devices.
    struct stat trashInfo;
    if (::stat (filesFolder.getFullPathName().toRawUTF8(), &trashInfo) != 0 || trashInfo.st_dev != fileInfo.st_dev)
        return false;

    const auto record = "[Trash Info]\nPath=" + encodeTrashPath (path) + "\nDeletionDate=" + localDeletionDate() + "\n";
    const auto filesPath = filesFolder.getFullPathName().toStdString(), infoPath = infoFolder.getFullPathName().toStdString();

    constexpr int maxAttempts = 1000;
    for (int attempt = 0; attempt < maxAttempts; ++attempt)
    {
        const auto name = trashName (fileName, attempt);
        const auto infoFile = infoPath + "/" + name + ".trashinfo";
        const auto target = filesPath + "/" + name;

        // Creating the record exclusively claims the name against other programs trashing now.
        const int fd = ::open (infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return false;
        }

        const bool written = ::write (fd, record.data(), record.size()) == (ssize_t) record.size();
        const bool closed = ::close (fd) == 0;

        if (! written || ! closed)
        {
            ::unlink (infoFile.c_str());
            return false;
        }

        if (moveFileWithoutReplacing (path, target) == 0)
            return true;

        ::unlink (infoFile.c_str());

        // A stray file already holds the name in files/: try the next one.
        struct stat stray;
        if (::lstat (target.c_str(), &stray) == 0)
            continue;
        return false;
    }
    return false;
}

#else

bool moveFileToTrash (const std::string& path)
{
    const juce::File file (juce::String::fromUTF8 (path.data(), (int) path.size()));
    return file.exists() && file.moveToTrash() && ! file.exists();
}

#endif
} // namespace solbrak
