#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

int FileLayer::Open(const char* path, int flags, unsigned mode) { return ::open(path, flags, (mode_t)mode); }
long FileLayer::Write(int fd, const void* data, unsigned long size) { return (long)::write(fd, data, size); }
int FileLayer::Fsync(int fd) { return ::fsync(fd); }
int FileLayer::Close(int fd) { return ::close(fd); }
int FileLayer::Rename(const char* from, const char* to) { return ::rename(from, to); }
int FileLayer::Unlink(const char* path) { return ::unlink(path); }

namespace {
FileLayer g_realLayer;
FileLayer* g_layer = &g_realLayer;

bool Fail(std::string* error, const std::string& what, int err) {
    if (error) *error = what + ": " + std::strerror(err);
    return false;
}
}  // namespace

namespace AtomicFile {

std::string TempPathFor(const std::string& path) { return path + ".tmp"; }

FileLayer* SetLayer(FileLayer* layer) {
    FileLayer* previous = g_layer;
    g_layer = layer ? layer : &g_realLayer;
    return previous;
}

bool Write(const std::string& path, std::string_view contents, std::string* error) {
    FileLayer& fs = *g_layer;
    const std::string temp = TempPathFor(path);
    int fd = fs.Open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return Fail(error, "cannot create " + temp, errno);

    // From here on every failure must take the temporary file away again.
    auto abandon = [&](const std::string& what, int err) {
        fs.Close(fd);
        fs.Unlink(temp.c_str());
        return Fail(error, what, err);
    };
    const char* data = contents.data();
    unsigned long left = contents.size();
    while (left > 0) {
        long n = fs.Write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return abandon("cannot write " + temp, n < 0 ? errno : EIO);
        data += n;
        left -= (unsigned long)n;
    }
    if (fs.Fsync(fd) != 0) return abandon("cannot flush " + temp, errno);
    if (fs.Close(fd) != 0) {
        int err = errno;
        fs.Unlink(temp.c_str());
        return Fail(error, "cannot close " + temp, err);
    }
    if (fs.Rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        fs.Unlink(temp.c_str());
        return Fail(error, "cannot replace " + path, err);
    }
    // The rename itself lives in the folder's entry table: flush the folder too, or a power
    // loss right now could bring back the old name.
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    int dirFd = fs.Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dirFd >= 0) {
        fs.Fsync(dirFd);
        fs.Close(dirFd);
    }
    return true;
}

}  // namespace AtomicFile
