// Reading and replacing the game's files so that what sits under a file's name can never
// hang or flood the game, and a crash, a power loss or a full disk never leaves a file half
// written.
//
// Reading: only a regular file is read, and only up to a cap. A FIFO, a device, a socket or a
// folder under the name is refused without blocking (it is opened non-blocking and its type is
// checked on the open descriptor), and a file that grows while it is read stops at the cap.
//
// Replacing: the new text goes to a fresh temporary file in the same folder (a unique name
// created exclusively, so it is never a link or somebody else's file), is flushed to the disk,
// and only then renamed over the old file.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// Largest file read from the data folder (the save file, the preferences, messages): far above
/// any real one.
constexpr std::size_t kMaxDataFileBytes = std::size_t(8) << 20;
/// Largest designer file read from the content folder (scenes, prefabs, fonts, sounds, images,
/// scenarios).
constexpr std::size_t kMaxContentFileBytes = std::size_t(64) << 20;
/// Unusable files kept aside per name: name.bad (the newest), name.bad.1, ... name.bad.4 (the oldest).
constexpr int kKeptBadCopies = 5;

/// The handful of file calls the reader, the atomic writer and the keeper of bad files make;
/// tests swap in a layer that fails or "crashes" at a chosen call.
class FileLayer {
public:
    virtual ~FileLayer() = default;
    /// open(2); returns a descriptor or -1 with errno set.
    virtual int Open(const char* path, int flags, unsigned mode);
    /// read(2); bytes read, 0 at the end, or -1 with errno set.
    virtual long Read(int fd, void* data, unsigned long size);
    /// write(2); bytes written or -1 with errno set.
    virtual long Write(int fd, const void* data, unsigned long size);
    /// fsync(2); 0 or -1 with errno set.
    virtual int Fsync(int fd);
    /// close(2).
    virtual int Close(int fd);
    /// rename(2); 0 or -1 with errno set.
    virtual int Rename(const char* from, const char* to);
    /// unlink(2).
    virtual int Unlink(const char* path);
};

/// What Files::ReadRegular found under a name.
enum class FileRead {
    Ok,          ///< a regular file, read whole
    Missing,     ///< nothing under the name
    NotRegular,  ///< a folder, a FIFO, a device, a socket or a link to nothing: never read
    TooLarge,    ///< more bytes than the cap (also when they only show up while reading)
    Unreadable,  ///< there is a file, but opening or reading it failed (permission, I/O error)
};

/// A file's bytes, or why there are none.
struct FileText {
    FileRead status = FileRead::Missing;
    std::string text;    ///< the whole file when status is Ok
    std::string reason;  ///< otherwise, in words: "it is a FIFO, not a file", "Permission denied"
    bool ok() const { return status == FileRead::Ok; }
};

namespace Files {
/// Reads the regular file at path (a link to one is followed), at most maxBytes of it. Never
/// blocks on a FIFO or a device and never reads more than maxBytes + 1 bytes.
FileText ReadRegular(const std::string& path, std::size_t maxBytes);
/// Where the n-th newest copy of path kept aside lives: path + ".bad" for n 0, then
/// path + ".bad.1" and on, up to kKeptBadCopies - 1.
std::string KeptCopyPath(const std::string& path, int n);
/// Moves whatever is under path (a file, a folder, a link) aside as KeptCopyPath(path, 0), after
/// moving the copies kept before one place back (the oldest of kKeptBadCopies is dropped), so
/// an earlier copy is never written over. When something at a kept name will not move, the
/// first free kept name is used. True with keptAs set; false with error set when path could not
/// be moved (it is then left as it was).
bool KeepAside(const std::string& path, std::string* keptAs, std::string* error);
}  // namespace Files

/// Atomic whole-file replacement, shared by the save file, the preferences and the tools.
namespace AtomicFile {
/// Replaces path with contents (fresh temporary file, fsync, rename, fsync of the folder). On
/// failure the old file is untouched, the temporary file is removed, error (when given)
/// says why, and false is returned. Nothing is logged here; callers log in their own words.
bool Write(const std::string& path, std::string_view contents, std::string* error = nullptr);
/// The temporary files Write has left for path that are still there (a kill or a power cut
/// between creating and renaming one leaves it behind).
std::vector<std::string> TemporaryFilesOf(const std::string& path);
/// Removes the temporary files a killed Write left for path (and the single "path.tmp" an
/// earlier version of the game used); only regular files are removed. Call at start-up, before
/// the first Write. Returns how many were removed.
int RemoveStaleTemporaries(const std::string& path);
/// Installs a file layer (null restores the real one); returns the previous one.
FileLayer* SetLayer(FileLayer* layer);
}  // namespace AtomicFile
