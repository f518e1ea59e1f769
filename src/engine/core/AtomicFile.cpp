#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/Files.h"

int FileLayer::Open(const char* path, int flags, unsigned mode) { return ::open(path, flags, (mode_t)mode); }
long FileLayer::Read(int fd, void* data, unsigned long size) { return (long)::read(fd, data, size); }
long FileLayer::Write(int fd, const void* data, unsigned long size) { return (long)::write(fd, data, size); }
int FileLayer::Fsync(int fd) { return ::fsync(fd); }
int FileLayer::Close(int fd) { return ::close(fd); }
int FileLayer::Rename(const char* from, const char* to) { return ::rename(from, to); }
int FileLayer::Unlink(const char* path) { return ::unlink(path); }

namespace fs = std::filesystem;

namespace {
FileLayer g_realLayer;
FileLayer* g_layer = &g_realLayer;

bool Fail(std::string* error, const std::string& what, int err) {
    if (error) *error = what + ": " + std::strerror(err);
    return false;
}

std::string FolderOf(const std::string& path) {
    std::string folder = fs::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

// Temporary files are ".<name>.<16 hex digits>.tmp" beside the file: hidden, and ending in
// ".tmp", which every folder watcher of the game (the push messages) already skips.
constexpr std::size_t kTempDigits = 16;

std::string TempPrefix(const std::string& path) { return "." + fs::path(path).filename().string() + "."; }

bool IsTempNameFor(const std::string& name, const std::string& prefix) {
    const std::string suffix = ".tmp";
    if (name.size() != prefix.size() + kTempDigits + suffix.size()) return false;
    if (name.compare(0, prefix.size(), prefix) != 0 || !name.ends_with(suffix)) return false;
    for (std::size_t i = prefix.size(); i < prefix.size() + kTempDigits; ++i)
        if (!std::isxdigit((unsigned char)name[i])) return false;
    return true;
}

// The name only has to be new: exclusive creation refuses anything already there, and a
// clash just draws again.
std::string FreshTempPath(const std::string& path) {
    static std::uint64_t counter = 0;
    std::uint64_t x = ((std::uint64_t)::getpid() << 32) ^ ++counter ^
                      (std::uint64_t)std::chrono::steady_clock::now().time_since_epoch().count();
    x += 0x9E3779B97F4A7C15ull;  // splitmix64
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    char digits[kTempDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", (unsigned long long)x);
    return (fs::path(FolderOf(path)) / (TempPrefix(path) + digits + ".tmp")).string();
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

const char* NotAFile(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder, not a file";
    if (S_ISFIFO(mode)) return "it is a FIFO, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
    if (S_ISSOCK(mode)) return "it is a socket, not a file";
    return "not a regular file";
}

FileText Refused(FileRead status, std::string reason) {
    FileText r;
    r.status = status;
    r.reason = std::move(reason);
    return r;
}

FileText OpenFailed(const std::string& path, int err) {
    struct stat st;
    if (err == ENOENT) {
        // A link whose target is gone is something under the name, not nothing.
        if (::lstat(path.c_str(), &st) == 0) return Refused(FileRead::NotRegular, "it links to nothing");
        return Refused(FileRead::Missing, "no such file");
    }
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return Refused(FileRead::NotRegular, NotAFile(st.st_mode));
    return Refused(FileRead::Unreadable, std::strerror(err));
}
}  // namespace

namespace Files {

FileText ReadRegular(const std::string& path, std::size_t maxBytes) {
    FileLayer& io = *g_layer;
    // Non-blocking: opening a FIFO for reading waits for a writer otherwise. No controlling
    // terminal either, should the name lead to one.
    const int fd = io.Open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) return OpenFailed(path, errno);
    auto closeAnd = [&](FileText r) {
        io.Close(fd);
        return r;
    };
    struct stat st;
    if (::fstat(fd, &st) != 0) return closeAnd(Refused(FileRead::Unreadable, std::strerror(errno)));
    if (!S_ISREG(st.st_mode)) return closeAnd(Refused(FileRead::NotRegular, NotAFile(st.st_mode)));
    if (st.st_size > 0 && (std::uintmax_t)st.st_size > maxBytes)
        return closeAnd(Refused(FileRead::TooLarge, "the file is too large (" + std::to_string(st.st_size) +
                                                        " bytes, more than " + std::to_string(maxBytes) + ")"));
    // The size asked above can be wrong (a file still growing, /proc): the cap holds by itself.
    FileText r;
    r.status = FileRead::Ok;
    // The whole file in one allocation when its size is known (a sound cache holds megabytes).
    if (st.st_size > 0) r.text.reserve((std::size_t)st.st_size + 1);
    char buf[65536];
    for (;;) {
        const std::size_t room = maxBytes + 1 - r.text.size();
        const long n = io.Read(fd, buf, room < sizeof buf ? room : sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return closeAnd(Refused(FileRead::Unreadable, std::strerror(errno)));
        if (n == 0) break;
        r.text.append(buf, (std::size_t)n);
        if (r.text.size() > maxBytes)
            return closeAnd(Refused(FileRead::TooLarge,
                                    "the file is too large (more than " + std::to_string(maxBytes) + " bytes)"));
    }
    io.Close(fd);
    return r;
}

std::string KeptCopyPath(const std::string& path, int n) {
    return n <= 0 ? path + ".bad" : path + ".bad." + std::to_string(n);
}

bool KeepAside(const std::string& path, std::string* keptAs, std::string* error) {
    FileLayer& io = *g_layer;
    auto moveTo = [&](const std::string& to) {
        if (io.Rename(path.c_str(), to.c_str()) != 0) return false;
        if (keptAs) *keptAs = to;
        return true;
    };
    const std::string newest = KeptCopyPath(path, 0);
    if (!Exists(newest)) {
        if (moveTo(newest)) return true;
        return Fail(error, "cannot rename " + path + " to " + newest, errno);
    }
    // Make room at the front: the copies up to the first free place move one back; the oldest
    // goes only when every place is taken.
    int free = 1;
    while (free < kKeptBadCopies && Exists(KeptCopyPath(path, free))) ++free;
    if (free == kKeptBadCopies) {
        free = kKeptBadCopies - 1;
        std::error_code ec;
        fs::remove_all(KeptCopyPath(path, free), ec);
    }
    for (int i = free; i > 0; --i) {
        const std::string from = KeptCopyPath(path, i - 1), to = KeptCopyPath(path, i);
        if (Exists(to) || io.Rename(from.c_str(), to.c_str()) != 0) break;
    }
    if (!Exists(newest) && moveTo(newest)) return true;
    // Something at a kept name would not move: any free kept name will do.
    int err = EEXIST;
    for (int i = 0; i < kKeptBadCopies; ++i) {
        const std::string to = KeptCopyPath(path, i);
        if (Exists(to)) continue;
        if (moveTo(to)) return true;
        err = errno;
    }
    return Fail(error, "cannot rename " + path + " to " + newest, err);
}

}  // namespace Files

namespace AtomicFile {

FileLayer* SetLayer(FileLayer* layer) {
    FileLayer* previous = g_layer;
    g_layer = layer ? layer : &g_realLayer;
    return previous;
}

std::vector<std::string> TemporaryFilesOf(const std::string& path) {
    std::vector<std::string> found;
    const std::string prefix = TempPrefix(path);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(FolderOf(path), ec))
        if (IsTempNameFor(entry.path().filename().string(), prefix)) found.push_back(entry.path().string());
    return found;
}

int RemoveStaleTemporaries(const std::string& path) {
    int removed = 0;
    auto removeIfFile = [&](const std::string& p) {
        struct stat st;
        if (::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && g_layer->Unlink(p.c_str()) == 0) ++removed;
    };
    for (const std::string& temp : TemporaryFilesOf(path)) removeIfFile(temp);
    removeIfFile(path + ".tmp");
    return removed;
}

bool Write(const std::string& path, std::string_view contents, std::string* error) {
    FileLayer& io = *g_layer;
    // Exclusive creation, not following a link: the temporary file is always a new file of
    // ours, whatever was placed in the folder beforehand.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = FreshTempPath(path);
        fd = io.Open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) return Fail(error, "cannot create " + temp, errno);
    }
    if (fd < 0) return Fail(error, "cannot create a temporary file for " + path, EEXIST);

    // From here on every failure must take the temporary file away again.
    auto abandon = [&](const std::string& what, int err) {
        io.Close(fd);
        io.Unlink(temp.c_str());
        return Fail(error, what, err);
    };
    const char* data = contents.data();
    unsigned long left = contents.size();
    while (left > 0) {
        long n = io.Write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return abandon("cannot write " + temp, n < 0 ? errno : EIO);
        data += n;
        left -= (unsigned long)n;
    }
    if (io.Fsync(fd) != 0) return abandon("cannot flush " + temp, errno);
    if (io.Close(fd) != 0) {
        int err = errno;
        io.Unlink(temp.c_str());
        return Fail(error, "cannot close " + temp, err);
    }
    if (io.Rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        io.Unlink(temp.c_str());
        return Fail(error, "cannot replace " + path, err);
    }
    // The rename itself lives in the folder's entry table: flush the folder too, or a power
    // loss right now could bring back the old name.
    int dirFd = io.Open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dirFd >= 0) {
        io.Fsync(dirFd);
        io.Close(dirFd);
    }
    return true;
}

}  // namespace AtomicFile
