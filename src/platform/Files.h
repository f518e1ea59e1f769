// Replacing a file so that a crash, a power loss or a full disk never leaves it half
// written: the new text goes to a temporary file in the same folder, is flushed to the
// disk, and only then renamed over the old file.
#pragma once
#include <string>
#include <string_view>

/// The handful of file calls the atomic writer makes; tests swap in a layer that fails or
/// "crashes" at a chosen call.
class FileLayer {
public:
    virtual ~FileLayer() = default;
    /// open(2); returns a descriptor or -1 with errno set.
    virtual int Open(const char* path, int flags, unsigned mode);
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

/// Atomic whole-file replacement, shared by the save file, the preferences and the tools.
namespace AtomicFile {
/// Replaces path with contents (temporary file, fsync, rename, fsync of the folder). On
/// failure the old file is untouched, the temporary file is removed, error (when given)
/// says why, and false is returned. Nothing is logged here; callers log in their own words.
bool Write(const std::string& path, std::string_view contents, std::string* error = nullptr);
/// The temporary file Write uses for path.
std::string TempPathFor(const std::string& path);
/// Installs a file layer (null restores the real one); returns the previous one.
FileLayer* SetLayer(FileLayer* layer);
}  // namespace AtomicFile
