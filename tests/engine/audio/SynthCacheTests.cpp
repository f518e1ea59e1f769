// Generated sounds kept in the data folder: made once, read back while the copy is whole and of
// the same recipe, made anew otherwise.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/audio/ClipLoading.h"
#include "platform/Audio.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so check that it exists first where that
// matters.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so the file is flushed and closed by the end of the statement and can
// be read straight after.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Tells a file left alone from one replaced by a new file with the same bytes. Returns 0 when the
// path cannot be examined.
ino_t Inode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class SynthCache : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs going on side by side out of each other's folder.
        folder_ = (fs::temp_directory_path() / ("longshot-synthcache-" + std::to_string(::getpid()))).string();
        fs::remove_all(folder_);
        // The cache is off while the reference samples are made, so they come straight from the
        // generator and no copy exists when a test begins.
        audio::SetSynthCacheFolder("");
        fresh_ = audio::Synthesize("bolt")->samples();
        audio::SetSynthCacheFolder(folder_);
    }
    void TearDown() override {
        // The folder setting outlives the test object, so it is cleared before the folder is
        // deleted.
        audio::SetSynthCacheFolder("");
        fs::remove_all(folder_);
    }
    std::string folder_;
    std::vector<float> fresh_;  // what the generator makes, no cache involved
};

TEST_F(SynthCache, MadeOnceThenReadBackUnchanged) {
    const std::string path = audio::SynthCachePath("bolt");
    ASSERT_FALSE(path.empty());
    // Asking for the path only names the file; the first Synthesize below creates it.
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(audio::Synthesize("bolt")->samples(), fresh_);
    ASSERT_TRUE(fs::exists(path));
    const std::string kept = ReadBytes(path);
    const ino_t inode = Inode(path);
    // A whole copy of this recipe is read, not made and written again.
    EXPECT_EQ(audio::Synthesize("bolt")->samples(), fresh_);
    EXPECT_EQ(Inode(path), inode);
    EXPECT_EQ(ReadBytes(path), kept);
}

TEST_F(SynthCache, DamagedOrForeignCopiesAreMadeAnew) {
    const std::string path = audio::SynthCachePath("bolt");
    audio::Synthesize("bolt");
    const std::string good = ReadBytes(path);
    // Makes sure the edits below fall inside the file, the middle one well beyond the 12 bytes
    // kept as a partial header.
    ASSERT_GT(good.size(), 64u);
    struct Case {
        const char* label;
        std::string bytes;
    };
    std::string flipped = good;
    flipped[good.size() / 2] ^= 0x40;  // one sample changed: the checksum no longer matches
    std::string otherRecipe = good;
    otherRecipe[8] ^= 0x01;  // the key of another recipe
    std::string otherMagic = good;
    otherMagic[0] = 'X';
    const Case cases[] = {
        {"a flipped sample", flipped},
        {"another recipe's copy", otherRecipe},
        {"a cut-off file", good.substr(0, good.size() - 7)},
        {"only part of the header", good.substr(0, 12)},
        {"not a sound cache at all", otherMagic},
        {"an empty file", ""},
    };
    for (const Case& c : cases) {
        WriteBytes(path, c.bytes);
        auto clip = audio::Synthesize("bolt");
        ASSERT_TRUE(clip) << c.label;
        EXPECT_EQ(clip->samples(), fresh_) << c.label;
        // The rewritten file must match the good one byte for byte; a bad copy that was merely
        // ignored would still be on disk.
        EXPECT_EQ(ReadBytes(path), good) << c.label << ": the copy is made anew";
    }
}

TEST_F(SynthCache, NoFolderKeepsNothing) {
    audio::SetSynthCacheFolder("");
    EXPECT_TRUE(audio::SynthCachePath("bolt").empty());
    EXPECT_EQ(audio::Synthesize("bolt")->samples(), fresh_);
    // SetUp only named the folder, and making the sound with the cache off has not created it.
    EXPECT_FALSE(fs::exists(folder_));
}

}  // namespace
