#pragma once
// A path that exists, is no folder, and cannot be opened for reading, whoever runs
// the test (permission bits do not stop root): a bound local socket, removed with
// the object.

#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testing_support {

class UnreadableFile {
public:
    explicit UnreadableFile(const std::string& path)
        : path_(path)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path)
            throw std::runtime_error("socket path too long: " + path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot bind a socket at " + path);
    }
    ~UnreadableFile()
    {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;

private:
    std::string path_;
    int fd_ = -1;
};

} // namespace testing_support
