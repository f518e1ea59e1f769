/*
 * Exercises preferences, web addresses, the choice of data folder, the log file, content paths,
 * the scene list and atomic file writes through their public calls. Results are read back from
 * real files under the fixture's dataDir or from the messages it captures, which is why some loops
 * clear those messages for each case. Several tests change state shared by the whole process,
 * namely the file layer, folder permissions, environment variables and the log file. Each of these
 * is put back before the next test, by hand, by ScopedEnv or by LogFileTest's TearDown.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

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
    // The quotation marks have to be escaped in the JSON file and restored on reading.
    Prefs::SetString("PlayerName", "Ada \"the\" Sniper");
    Prefs::SetFloat("Volume", 0.25f);
    ASSERT_TRUE(Prefs::Save());
    // Drops what is held in memory, so the values checked next come from the file.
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
                // Fails only the opens that may create a file; others pass through, as they would
                // in a read-only folder. errno is set because a real failing open sets it.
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
        // The layer is a local object, so the previous one must be back in place before this block
        // ends. The check in between is an EXPECT, since an ASSERT would return early and skip
        // that.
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
    // Mode 0500 forbids creating files in the folder but not writing to the existing prefs.json.
    // The save fails because it needs a new temporary file, and the old contents stay whole.
    Prefs::SetInt("a", 2);
    EXPECT_FALSE(Prefs::Save());
    ::chmod(dataDir.c_str(), 0700);
    EXPECT_EQ(*ReadTextFile(path), before);
    EXPECT_TRUE(AtomicFile::TemporaryFilesOf(path).empty());
}

TEST_F(ServicesTest, ABrokenPrefsFileStartsEmptyWithAWarning) {
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before Reload. The entry for firsttime is complete, yet it must read 0: nothing is kept from
    // a file that breaks off.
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
    // Refused addresses are recorded as well, so all three calls count.
    ASSERT_EQ(Application::openedURLs().size(), before + 3);
    EXPECT_TRUE(Logged("OpenURL refused a non-web address: --help", LogLevel::Warning));
    EXPECT_TRUE(Logged("OpenURL refused a non-web address: file:///etc/passwd", LogLevel::Warning));
}

TEST_F(ServicesTest, OpenUrlTakesWebSchemesInAnyCaseAndRefusesOddAddresses) {
    const std::string nonWeb = "OpenURL refused a non-web address: ";
    const std::string odd = "OpenURL refused an address with spaces or control characters: ";
    struct Case {
        std::string url;
        std::string warning;  // "" when the address is opened
    };
    // The scheme is checked before the characters: an address with a leading space gets the
    // non-web warning. Control characters are logged as \x and two hex digits, so a line break in
    // an address cannot start a new log line. The explicit length 22 is 20 characters, the zero
    // byte and x; without it the string would end at the zero byte.
    const std::vector<Case> cases = {
        {"https://example.org/a?b=c", ""},
        {"HTTPS://Example.org/", ""},
        {"Http://example.org", ""},
        {"hTtP://example.org/%20space", ""},
        {"https://example.org/a b", odd + "https://example.org/a b"},
        {"https://example.org/\nSet-Cookie: x", odd + "https://example.org/\\x0ASet-Cookie: x"},
        {"http://example.org/\tx", odd + "http://example.org/\\x09x"},
        {"http://example.org/\x7f", odd + "http://example.org/\\x7F"},
        {std::string("https://example.org/\0x", 22), odd + "https://example.org/\\x00x"},
        {"market://details?id=com.zarn.longshot", nonWeb + "market://details?id=com.zarn.longshot"},
        {"javascript:alert(1)", nonWeb + "javascript:alert(1)"},
        {"http:/example.org", nonWeb + "http:/example.org"},
        {" https://example.org", nonWeb + " https://example.org"},
        {"", nonWeb},
    };
    for (const Case& c : cases) {
        logs.Clear();
        Application::OpenURL(c.url);
        EXPECT_EQ(Application::openedURLs().back(), c.url);
        if (c.warning.empty()) {
            EXPECT_EQ(logs.Count(LogLevel::Warning), 0) << c.url << "\n" << logs.Dump();
        } else {
            // Must end the test on failure, because the last log line is read next.
            ASSERT_EQ(logs.Count(LogLevel::Warning), 1) << c.url << "\n" << logs.Dump();
            EXPECT_EQ(logs.lines().back().second, c.warning);
        }
    }
}

// Sets or unsets environment variables for one scope, restoring them afterwards.
class ScopedEnv {
public:
    // A null value unsets the variable.
    void Set(const char* name, const char* value) {
        // Only the first call for a name saves the old value, so setting it twice still restores
        // the original.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            // Copied, because the pointer from getenv may become invalid once the variable is
            // changed. An empty optional means unset, which is not the same as set to an empty
            // text.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        // Every name here is already in the map, so Set adds no entry while the map is being
        // walked.
        for (auto& [name, value] : saved_) Set(name.c_str(), value ? value->c_str() : nullptr);
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(ServicesTest, TheDefaultDataFolderFollowsTheEnvironmentAndIsNeverTheWorkingDirectory) {
    struct Case {
        const char *explicitDir, *xdg, *home;
        std::string want;
    };
    // The explicit folder wins and is used as it stands; next comes XDG_DATA_HOME with /longshot
    // added, then HOME with /.local/share/longshot. An empty variable counts as unset. With none
    // of them the result is empty, so the caller can tell that there is no folder.
    const std::vector<Case> cases = {
        {"/srv/ls", "/x", "/h", "/srv/ls"},
        {nullptr, "/x", "/h", "/x/longshot"},
        {nullptr, nullptr, "/h", "/h/.local/share/longshot"},
        {nullptr, "", "/h", "/h/.local/share/longshot"},
        {nullptr, nullptr, nullptr, ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        // Made inside the loop, so the real environment is back before the next case.
        ScopedEnv env;
        env.Set("LONGSHOT_DATA_DIR", c.explicitDir);
        env.Set("XDG_DATA_HOME", c.xdg);
        env.Set("HOME", c.home);
        EXPECT_EQ(EngineContext::DefaultDataDir(), c.want) << (c.home ? c.home : "(no HOME)");
    }
}

class LogFileTest : public ServicesTest {
protected:
    void TearDown() override {
        // The log file is set for the whole process, so it is detached before the base class
        // cleans up; later tests would otherwise go on writing to it.
        Debug::SetLogFile("");
        ServicesTest::TearDown();
    }
    std::string log() const { return dataDir + "/longshot.log"; }
    static uintmax_t SizeOf(const std::string& p) {
        std::error_code ec;
        uintmax_t n = fs::file_size(p, ec);
        // On an error file_size gives the largest possible number, which would spoil the size
        // comparisons; a missing file counts as 0.
        return ec ? 0 : n;
    }
};

TEST_F(LogFileTest, TheLogIsCappedWithOneRotatedPredecessor) {
    const uint64_t cap = 1000;
    ASSERT_TRUE(Debug::SetLogFile(log(), nullptr, cap));
    uintmax_t largest = 0;
    int rotations = 0;
    uintmax_t last = 0;
    for (int i = 0; i < 100; ++i) {
        Debug::Log("line " + std::to_string(i) + " " + std::string(40, 'x'));
        uintmax_t now = SizeOf(log());
        // The file grows with every line, so a smaller size than before means that a new file was
        // begun. A line is 50 or 51 bytes, so 19 fit under 1000 and 100 lines give about five
        // rotations.
        if (now < last) ++rotations;
        last = now;
        largest = std::max(largest, now);
    }
    EXPECT_LE(largest, cap);
    EXPECT_LE(SizeOf(log() + ".1"), cap);
    EXPECT_GE(rotations, 4) << "100 lines of ~50 bytes fill a 1000-byte file several times";
    // The predecessor is the file just before the current one: the older ones are gone.
    std::string current = *ReadTextFile(log()), previous = *ReadTextFile(log() + ".1");
    EXPECT_NE(current.find("I line 99 "), std::string::npos);
    EXPECT_EQ(previous.find("line 0 "), std::string::npos);
    // Takes the number of the first line in the current file. The line just before it must be in
    // the predecessor, so no line is lost in the changeover.
    int firstCurrent = std::stoi(current.substr(current.find("line ") + 5));
    EXPECT_NE(previous.find("I line " + std::to_string(firstCurrent - 1) + " "), std::string::npos);
    EXPECT_EQ(previous.back(), '\n');
    EXPECT_FALSE(fs::exists(log() + ".2"));
}

TEST_F(LogFileTest, AFullLogIsRotatedWhenOpened) {
    std::ofstream(log()) << std::string(2000, 'o') << "\n";
    std::ofstream(log() + ".1") << "older\n";
    ASSERT_TRUE(Debug::SetLogFile(log(), nullptr, 1000));
    Debug::Log("after");
    // The file was already over the cap at 2001 bytes, so it was moved aside on opening and the
    // new one holds just this line.
    EXPECT_EQ(*ReadTextFile(log()), "I after\n");
    EXPECT_EQ(SizeOf(log() + ".1"), 2001u) << "the full file replaced the older predecessor";
    // A file under the cap is appended to.
    Debug::SetLogFile("");
    ASSERT_TRUE(Debug::SetLogFile(log(), nullptr, 1000));
    Debug::LogWarning("again");
    EXPECT_EQ(*ReadTextFile(log()), "I after\nW again\n");
}

TEST_F(LogFileTest, ALineLongerThanTheCapIsCutToFit) {
    ASSERT_TRUE(Debug::SetLogFile(log(), nullptr, 100));
    Debug::Log("short");
    Debug::LogError(std::string(500, 'e'));
    std::string text = *ReadTextFile(log());
    // The cap of 100 covers the whole line: 2 bytes for the level mark, 97 letters and the line
    // break. The 8 bytes of the short line left too little room, so that line went to the
    // predecessor.
    EXPECT_EQ(text, "E " + std::string(97, 'e') + "\n");
    EXPECT_EQ(*ReadTextFile(log() + ".1"), "I short\n");
}

TEST_F(LogFileTest, ALogFileThatCannotBeOpenedSaysWhyAndNeverBlocks) {
    const std::string fifo = dataDir + "/fifo.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(dataDir + "/folder.log");
    // The reasons are the system's texts for ENOENT, EISDIR and ENXIO. The last is what a
    // non-blocking open for writing gives on a FIFO without a reader; a blocking open would hang
    // the test.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dataDir + "/missing/dir/x.log", "No such file or directory"},
        {dataDir + "/folder.log", "Is a directory"},
        {fifo, "No such device or address"},  // a FIFO nobody reads: the open does not wait for a reader
    };
    for (auto& [path, reason] : cases) {
        std::string why;
        EXPECT_FALSE(Debug::SetLogFile(path, &why)) << path;
        EXPECT_EQ(why, reason) << path;
        logs.Clear();
        Debug::Log("no file takes this line");
        EXPECT_TRUE(Logged("no file takes this line")) << "the other sinks go on";
    }
}

TEST_F(ServicesTest, ResourcesStayInsideContent) {
    EXPECT_TRUE(Resources::LoadText("scenes/Sample.json").has_value());
    EXPECT_FALSE(Resources::ResolvePath("../README.md").has_value());
    EXPECT_FALSE(Resources::ResolvePath("/etc/passwd").has_value());
    // Begins inside the content folder but goes one level down and two up, so looking only at the
    // start of the path would let it through.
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
    // A missing folder is not created for the caller; the write fails and the reason is put in
    // err.
    EXPECT_FALSE(WriteFileAtomically(dataDir + "/missing/dir/f.json", "x", err));
    EXPECT_NE(err.find("cannot create"), std::string::npos);
}
}  // namespace
