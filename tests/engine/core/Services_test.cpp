#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include <filesystem>
#include <fstream>

#include "engine/core/EngineContext.h"
#include "engine/core/Json.h"
#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/Prefs.h"
#include "platform/SceneManager.h"
#include "support/EngineTest.h"

namespace fs = std::filesystem;

namespace {
class ServicesTest : public EngineTest {};

TEST_F(ServicesTest, PrefsPersistThroughSaveAndReload) {
    EXPECT_EQ(Prefs::GetInt("firsttime"), 0) << "an absent integer reads 0";
    EXPECT_EQ(Prefs::GetString("PlayerName"), "") << "an absent text reads empty";
    EXPECT_FALSE(Prefs::HasKey("Avatar"));
    Prefs::SetInt("Avatar", 3);
    Prefs::SetString("PlayerName", "Ada \"the\" Sniper");
    Prefs::SetFloat("Volume", 0.25f);
    ASSERT_TRUE(Prefs::Save());
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("Avatar"), 3);
    EXPECT_EQ(Prefs::GetString("PlayerName"), "Ada \"the\" Sniper");
    EXPECT_FLOAT_EQ(Prefs::GetFloat("Volume"), 0.25f);
    Prefs::DeleteKey("Avatar");
    EXPECT_FALSE(Prefs::HasKey("Avatar"));
    EXPECT_EQ(Prefs::GetString("Avatar"), "");
}

TEST_F(ServicesTest, AFailedPrefsSaveLeavesTheOldFileAndNoTemporary) {
    if (::geteuid() == 0) {
        // Root ignores folder permissions: fail the write as a read-only folder would.
        struct ReadOnlyFolder : FileLayer {
            int Open(const char* path, int flags, unsigned mode) override {
                if (flags & O_CREAT) {
                    errno = EROFS;
                    return -1;
                }
                return FileLayer::Open(path, flags, mode);
            }
        } readOnly;
        Prefs::SetInt("a", 1);
        ASSERT_TRUE(Prefs::Save());
        std::string path = dataDir + "/prefs.json";
        std::string before = *ReadTextFile(path);
        FileLayer* previous = AtomicFile::SetLayer(&readOnly);
        Prefs::SetInt("a", 2);
        EXPECT_FALSE(Prefs::Save());
        AtomicFile::SetLayer(previous);
        EXPECT_EQ(*ReadTextFile(path), before);
        EXPECT_TRUE(Logged("Cannot save preferences", LogLevel::Error));
        EXPECT_TRUE(AtomicFile::TemporaryFilesOf(path).empty());
        return;
    }
    Prefs::SetInt("a", 1);
    ASSERT_TRUE(Prefs::Save());
    std::string path = dataDir + "/prefs.json";
    std::string before = *ReadTextFile(path);
    ::chmod(dataDir.c_str(), 0500);
    Prefs::SetInt("a", 2);
    EXPECT_FALSE(Prefs::Save());
    ::chmod(dataDir.c_str(), 0700);
    EXPECT_EQ(*ReadTextFile(path), before);
    EXPECT_TRUE(AtomicFile::TemporaryFilesOf(path).empty());
}

TEST_F(ServicesTest, ABrokenPrefsFileStartsEmptyWithAWarning) {
    std::ofstream(dataDir + "/prefs.json") << "{\"firsttime\": 1,";
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("firsttime"), 0);
    EXPECT_TRUE(Logged("Preferences file unreadable", LogLevel::Warning));
}

TEST_F(ServicesTest, OpenUrlIsRecordedHeadlessAndOnlyForWebAddresses) {
    size_t before = Application::openedURLs().size();
    Application::OpenURL("https://play.google.com/store/apps/details?id=com.zarn.longshot");
    Application::OpenURL("--help");
    Application::OpenURL("file:///etc/passwd");
    ASSERT_EQ(Application::openedURLs().size(), before + 3);
    EXPECT_TRUE(Logged("OpenURL refused a non-web address: --help", LogLevel::Warning));
    EXPECT_TRUE(Logged("OpenURL refused a non-web address: file:///etc/passwd", LogLevel::Warning));
}

TEST_F(ServicesTest, ResourcesStayInsideContent) {
    EXPECT_TRUE(Resources::LoadText("scenes/Sample.json").has_value());
    EXPECT_FALSE(Resources::ResolvePath("../README.md").has_value());
    EXPECT_FALSE(Resources::ResolvePath("/etc/passwd").has_value());
    EXPECT_FALSE(Resources::ResolvePath("scenes/../../x").has_value());
    EXPECT_FALSE(Resources::LoadText("nothing/here.txt").has_value());
    EXPECT_TRUE(Logged("Resources: cannot read nothing/here.txt", LogLevel::Error));
}

TEST_F(ServicesTest, BuildListOrdersTheGameScenes) {
    EXPECT_EQ(SceneManager::BuildIndexOf("SplashScreen"), 0);
    EXPECT_EQ(SceneManager::BuildIndexOf("GamePlay"), 4);
    EXPECT_EQ(SceneManager::BuildIndexOf("Nowhere"), -1);
    SceneManager::LoadScene(42);
    EXPECT_TRUE(Logged("no scene at build index 42", LogLevel::Error));
}

TEST_F(ServicesTest, AtomicWriteReplacesWholeFiles) {
    std::string path = dataDir + "/f.json", err;
    ASSERT_TRUE(WriteFileAtomically(path, "one", err));
    ASSERT_TRUE(WriteFileAtomically(path, "two", err));
    EXPECT_EQ(*ReadTextFile(path), "two");
    EXPECT_TRUE(AtomicFile::TemporaryFilesOf(path).empty());
    EXPECT_FALSE(WriteFileAtomically(dataDir + "/missing/dir/f.json", "x", err));
    EXPECT_NE(err.find("cannot create"), std::string::npos);
}
}  // namespace
