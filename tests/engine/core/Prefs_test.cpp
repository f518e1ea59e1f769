// The preferences store reaches the disk by itself: at the end of a frame that changed it,
// and at shutdown. What a player set survives a restart; numbers it cannot hold read as absent.
#include "platform/Prefs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/core/EngineContext.h"
#include "engine/core/Json.h"
#include "engine/core/World.h"
#include "platform/Files.h"
#include "support/EngineTest.h"

namespace fs = std::filesystem;

namespace {
class PrefsTest : public EngineTest {
protected:
    std::string File() const { return dataDir + "/prefs.json"; }
    // A new process starting on the same data folder.
    void Restart() { EngineContext::Configure(dataDir, EngineContext::Get().contentDir); }
    int Count(const std::string& text, LogLevel level) const { return logs.Count(level, text); }
};

TEST_F(PrefsTest, ChangesReachTheDiskAtTheEndOfTheFrameAndSurviveARestart) {
    Prefs::SetInt("firsttime", 1);
    Prefs::SetString("PlayerName", "Ada");
    Prefs::SetInt("Avatar", 3);
    Prefs::SetFloat("Volume", 0.25f);
    EXPECT_FALSE(fs::exists(File())) << "changes are written once per frame, not per call";
    Step();
    ASSERT_TRUE(fs::exists(File()));

    Restart();
    EXPECT_EQ(Prefs::GetInt("firsttime"), 1);
    EXPECT_EQ(Prefs::GetString("PlayerName"), "Ada");
    EXPECT_EQ(Prefs::GetInt("Avatar"), 3);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("Volume"), 0.25f);

    Prefs::DeleteKey("Avatar");
    Step();
    Restart();
    EXPECT_FALSE(Prefs::HasKey("Avatar")) << "a removal is a change too";
    EXPECT_EQ(Prefs::GetString("PlayerName"), "Ada");

    Prefs::DeleteAll();
    Step();
    Restart();
    EXPECT_FALSE(Prefs::HasKey("firsttime"));
}

TEST_F(PrefsTest, FramesWithoutAChangeWriteNothing) {
    Prefs::SetInt("firsttime", 1);
    Step();
    fs::remove(File());
    Step(3);
    Prefs::SetInt("firsttime", 1);  // the same value again
    Prefs::DeleteKey("never-there");
    Step();
    EXPECT_FALSE(fs::exists(File()));
    Prefs::SetInt("firsttime", 2);
    Step();
    EXPECT_TRUE(fs::exists(File()));
}

TEST_F(PrefsTest, ShutdownWritesWhatTheLastFrameDidNot) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child must share this test's data folder
    EXPECT_EXIT(
        {
            Prefs::SetInt("ShownTutorial", 1);
            World::Get().ShutdownSystems();  // the engine's exit path, with no frame in between
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    Restart();
    EXPECT_EQ(Prefs::GetInt("ShownTutorial"), 1);
}

// A disk that refuses the rename (full, read-only, gone): for root too, where folder
// permissions would not stop the write.
class RenameRefused : public FileLayer {
public:
    int Rename(const char*, const char*) override {
        errno = EROFS;
        return -1;
    }
};

TEST_F(PrefsTest, AFailedWriteIsLoggedOnceAndTriedAgainOnTheNextChange) {
    RenameRefused disk;
    FileLayer* previous = AtomicFile::SetLayer(&disk);
    Prefs::SetInt("firsttime", 1);
    Step(3);
    EXPECT_EQ(Count("Cannot save preferences", LogLevel::Error), 1);
    EXPECT_FALSE(fs::exists(File()));
    EXPECT_TRUE(AtomicFile::TemporaryFilesOf(File()).empty());

    AtomicFile::SetLayer(previous);
    Prefs::SetInt("Flag", 4);
    Step();
    Restart();
    EXPECT_EQ(Prefs::GetInt("firsttime"), 1) << "the earlier change is written with the later one";
    EXPECT_EQ(Prefs::GetInt("Flag"), 4);
}

TEST_F(PrefsTest, NumbersBeyondTheRangeReadAsAbsentWithAWarning) {
    std::ofstream(File())
        << R"({"big": 10000000000, "below": -2147483649, "max": 2147483647, "min": -2147483648,
                                 "floatBig": 1e10, "floatHuge": 1e300, "frac": 2.9, "name": "Ada"})";
    Restart();
    struct Case {
        const char* key;
        bool present;
        int asInt;  // GetInt with fallback 7
        bool warns;
    };
    const Case cases[] = {
        {"big", false, 7, true},       {"below", false, 7, true},   {"max", true, INT_MAX, false},
        {"min", true, INT_MIN, false}, {"floatBig", true, 7, true}, {"frac", true, 2, false},
        {"name", true, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Prefs::HasKey(c.key), c.present);
        EXPECT_EQ(Prefs::GetInt(c.key, 7), c.asInt);
        EXPECT_EQ(Prefs::GetInt(c.key, 7), c.asInt);
        EXPECT_EQ(Count("Preference \"" + std::string(c.key) + "\"", LogLevel::Warning), c.warns ? 1 : 0)
            << "one warning per key, however often it is read";
    }
    EXPECT_FLOAT_EQ(Prefs::GetFloat("floatBig"), 1e10f) << "a float the int cannot hold is still a float";
    EXPECT_FLOAT_EQ(Prefs::GetFloat("floatHuge", 0.5f), 0.5f);
    EXPECT_EQ(Count("Preference \"floatHuge\" holds 1e+300, beyond the float range; it reads as absent",
                    LogLevel::Warning),
              1);
    EXPECT_EQ(Count("Preference \"big\" holds 10000000000, beyond the integer range; it is ignored",
                    LogLevel::Warning),
              1);
}

// A broken store that cannot be moved aside is never written over: writes are refused until it
// can be moved, and then it is kept and the store written.
TEST_F(PrefsTest, AnUnusableFileThatCannotBeKeptAsideIsNeverWrittenOver) {
    struct CannotMoveThePrefs : FileLayer {
        std::string prefs;
        int Rename(const char* from, const char* to) override {
            if (prefs == from) {
                errno = EBUSY;
                return -1;
            }
            return FileLayer::Rename(from, to);
        }
    } layer;
    layer.prefs = File();
    const std::string broken = "{\"PlayerName\": \"Ada\",";
    std::ofstream(File()) << broken;
    FileLayer* previous = AtomicFile::SetLayer(&layer);
    Restart();
    EXPECT_FALSE(Prefs::HasKey("PlayerName"));
    EXPECT_EQ(Count("cannot be kept aside, so it is not written over", LogLevel::Error), 1);
    Prefs::SetInt("Avatar", 2);
    EXPECT_FALSE(Prefs::Save());
    Step();
    EXPECT_EQ(Count("Cannot save preferences: the unreadable " + File() + " cannot be kept aside", LogLevel::Error), 2);
    std::ifstream in(File());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), broken);

    AtomicFile::SetLayer(previous);
    Prefs::SetInt("Avatar", 3);
    Step();
    std::ifstream kept(Files::KeptCopyPath(File(), 0));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), broken);
    Restart();
    EXPECT_EQ(Prefs::GetInt("Avatar"), 3);
}
}  // namespace
