#include "platform/files.h"

#include "platform/errors.h"
#include "platform/filedescriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

void FailFile(const std::string& what, const std::string& path, int error)
{
    throw EInOutError(what + " \"" + path + "\": " + std::strerror(error), error);
}

std::string ReadWholeFile(const std::string& path, MissingFile missing)
{
    // Opened without waiting, so that a pipe or a device at the path cannot hold the
    // reader; only a regular file is read.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        const int error = errno;
        if (error == ENOENT && missing == MissingFile::ReadsEmpty)
            return {};
        FailFile("Cannot open", path, error);
    }
    struct stat status { };
    if (::fstat(file.get(), &status) != 0)
        FailFile("Cannot read", path, errno);
    if (S_ISDIR(status.st_mode))
        FailFile("Cannot read", path, EISDIR);
    if (!S_ISREG(status.st_mode))
        throw EInOutError("Cannot read \"" + path + "\": not a regular file", EINVAL);

    // Sized from the file's length when it has one, so that a large file is read
    // into one block without growing it; a file that grows meanwhile is read on.
    std::string content;
    if (status.st_size > 0)
        content.resize(static_cast<std::size_t>(status.st_size));
    std::size_t length = 0;
    char probe[8192];
    for (;;) {
        const bool full = length == content.size();
        char* into = full ? probe : content.data() + length;
        const std::size_t room = full ? sizeof probe : content.size() - length;
        const ssize_t count = ::read(file.get(), into, room);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            FailFile("Cannot read", path, errno);
        }
        if (count == 0)
            break;
        if (full) {
            content.append(probe, static_cast<std::size_t>(count));
            length = content.size();
        } else {
            length += static_cast<std::size_t>(count);
        }
    }
    content.resize(length);
    return content;
}

void WriteAll(int fd, std::string_view data, const std::string& path)
{
    while (!data.empty()) {
        const ssize_t count = ::write(fd, data.data(), data.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            FailFile("Cannot write", path, errno);
        }
        data.remove_prefix(static_cast<std::size_t>(count));
    }
}

namespace {

// Writes data to the file and closes it, the close checked.
void WriteAndClose(FileDescriptor& file, std::string_view data, const std::string& path)
{
    WriteAll(file.get(), data, path);
    if (file.Close() != 0)
        FailFile("Cannot write", path, errno);
}

} // namespace

void WriteWholeFile(const std::string& path, std::string_view data)
{
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0)
        FailFile("Cannot create", path, errno);
    WriteAndClose(file, data, path);
}

int CreateNewFile(const std::string& path)
{
    // unlink takes the name away whatever it names, a link itself rather than its
    // target; a folder it refuses. The exclusive creation then fails if anything
    // stands at the name again, so only the file made here is ever written.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        FailFile("Cannot create", path, errno);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        FailFile("Cannot create", path, errno);
    return fd;
}

void WriteNewFile(const std::string& path, std::string_view data)
{
    FileDescriptor file(CreateNewFile(path));
    WriteAndClose(file, data, path);
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SyncDirectoryOf(const std::string& path)
{
    const FileDescriptor dir(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

void ReplaceFile(const std::string& from, const std::string& to)
{
    {
        const FileDescriptor file(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
        if (file.get() < 0)
            FailFile("Cannot open", from, errno);
        if (::fsync(file.get()) != 0)
            FailFile("Cannot write", from, errno);
    }
    if (::rename(from.c_str(), to.c_str()) != 0)
        FailFile("Cannot replace", to, errno);
    SyncDirectoryOf(to);
}

} // namespace platform
