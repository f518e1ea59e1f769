// Hostile files and disks under the save file and the preferences: whatever sits under their
// names or beside them, the game neither hangs, nor floods its memory, nor loses what the
// player had. Every case runs through the real load and save paths of both stores.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "core/CoreTestSupport.h"
#include "core/SaveData.h"
#include "core/Zarn_SaveLoad.h"
#include "platform/Files.h"
#include "platform/Prefs.h"

namespace {
namespace fs = std::filesystem;

const char* kTamperWarning = "Save file modification detected, Resetting your progress !";

enum class Store { Save, Prefs };
const char* Name(Store s) { return s == Store::Save ? "save file" : "preferences"; }

// Refuses to open one file for reading, as a file of mode 0000 does for anyone but root.
class DenyReading : public FileLayer {
public:
    std::string denied;
    int Open(const char* path, int flags, unsigned mode) override {
        if (!denied.empty() && denied == path && (flags & O_ACCMODE) == O_RDONLY) {
            errno = EACCES;
            return -1;
        }
        return FileLayer::Open(path, flags, mode);
    }
};

// The helpers are public: the case tables call them from their lambdas.
class HostileFilesTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        previous_ = AtomicFile::SetLayer(&layer_);
    }
    void TearDown() override {
        AtomicFile::SetLayer(previous_);
        DataFolderTest::TearDown();
    }

public:
    using DataFolderTest::DataFile;
    using DataFolderTest::ReadFile;
    using DataFolderTest::WriteFile;

    std::string PathOf(Store s) const {
        return s == Store::Save ? Zarn_SaveLoad::GetSavePath() : DataFile("prefs.json");
    }
    // Empties the data folder between the cases of a table.
    void Clean() {
        layer_.denied.clear();
        for (const auto& e : fs::directory_iterator(dir_)) {
            ::chmod(e.path().c_str(), 0700);
            fs::remove_all(e.path());
        }
    }
    // What a new run does with the store: the splash loads the save; the preferences are read
    // on first use.
    static void Start(Store s) {
        if (s == Store::Save) {
            SaveData::Instance = SaveData();
            Zarn_SaveLoad::LoadProgress();
        } else {
            Prefs::Reload();
            (void)Prefs::HasKey("firsttime");
        }
    }
    // A change written at once, as a purchase or the back button does.
    static bool WriteAChange(Store s) {
        if (s == Store::Save) {
            SaveData::Instance.Coins = 77;
            return Zarn_SaveLoad::SaveProgress();
        }
        Prefs::SetInt("Avatar", 7);
        return Prefs::Save();
    }
    // The change is there for the run after.
    static void ExpectTheChangeInTheNextRun(Store s) {
        LogRecorder log;
        Start(s);
        if (s == Store::Save)
            EXPECT_EQ(SaveData::Instance.Coins, 77);
        else
            EXPECT_EQ(Prefs::GetInt("Avatar"), 7);
        EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 0) << log.Dump();
    }
    void MakeUnreadable(const std::string& path) {
        ::chmod(path.c_str(), 0);
        if (::geteuid() == 0) layer_.denied = path;  // root reads anything: the layer refuses instead
    }

    DenyReading layer_;
    FileLayer* previous_ = nullptr;
};

bool IsFifo(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}
bool IsLinkTo(const std::string& p, const std::string& target) {
    std::error_code ec;
    return fs::is_symlink(p, ec) && fs::read_symlink(p, ec) == target;
}
std::string Kept(const std::string& path, int n = 0) { return Files::KeptCopyPath(path, n); }

// Opens the other end of FIFOs the game may be stuck on, again and again after a grace
// time, so that a game that waits on one fails the test instead of hanging the run.
class FifoWatchdog {
public:
    explicit FifoWatchdog(std::vector<std::string> fifos) : fifos_(std::move(fifos)) {
        thread_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            auto wait = std::chrono::seconds(5);
            while (!done_.wait_for(lock, wait, [this] { return finished_; })) {
                wait = std::chrono::seconds(1);
                for (const std::string& f : fifos_) {
                    const int fd = ::open(f.c_str(), O_WRONLY | O_NONBLOCK);  // succeeds only with a reader waiting
                    if (fd >= 0) {
                        fired_ = true;
                        ::close(fd);
                    }
                }
            }
        });
    }
    ~FifoWatchdog() { Finish(); }
    /// True when the game had to be set free.
    bool Finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        if (thread_.joinable()) thread_.join();
        return fired_;
    }

private:
    std::vector<std::string> fifos_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    bool fired_ = false;
};

// Something that is not a store file sits under its name: it is refused at once (never read,
// never waited on), moved aside whole, and the store starts from its defaults and works.
TEST_F(HostileFilesTest, WhatIsUnderTheNameIsRefusedKeptAsideAndTheStoreWorks) {
    const std::string bigText(kMaxDataFileBytes + 1, ' ');
    struct Case {
        const char* what;
        std::function<void(HostileFilesTest&, const std::string& path)> place;
        const char* reason;  // the log line about it says this
        bool cannotRead;     // an error of the system, not a file someone made
        std::function<void(const std::string& kept)> keptCheck;
    };
    const Case cases[] = {
        {"a FIFO", [](auto&, const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "it is a FIFO, not a file", false, [](const std::string& k) { EXPECT_TRUE(IsFifo(k)); }},
        {"a link to /dev/zero", [](auto&, const std::string& p) { fs::create_symlink("/dev/zero", p); },
         "it is a device, not a file", false, [](const std::string& k) { EXPECT_TRUE(IsLinkTo(k, "/dev/zero")); }},
        {"a folder",
         [](HostileFilesTest& t, const std::string& p) {
             fs::create_directories(p);
             t.WriteFile(p + "/notes.txt", "mine");
         },
         "it is a folder, not a file", false,
         [](const std::string& k) { EXPECT_EQ(DataFolderTest::ReadFile(k + "/notes.txt"), "mine"); }},
        {"a link to nothing", [](auto&, const std::string& p) { fs::create_symlink("gone.json", p); },
         "it links to nothing", false, [](const std::string& k) { EXPECT_TRUE(IsLinkTo(k, "gone.json")); }},
        {"a file over the size limit", [&](HostileFilesTest& t, const std::string& p) { t.WriteFile(p, bigText); },
         "the file is too large", false,
         [&](const std::string& k) { EXPECT_EQ(fs::file_size(k), bigText.size()); }},
        {"a file nobody may read",
         [](HostileFilesTest& t, const std::string& p) {
             t.WriteFile(p, "{\"Level\": 9}");
             t.MakeUnreadable(p);
         },
         "cannot be read (Permission denied)", true,
         [](const std::string& k) {
             ::chmod(k.c_str(), 0600);
             EXPECT_EQ(DataFolderTest::ReadFile(k), "{\"Level\": 9}") << "kept byte for byte";
         }},
    };
    for (Store store : {Store::Save, Store::Prefs}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(Name(store)) + ": " + c.what);
            Clean();
            const std::string path = PathOf(store);
            c.place(*this, path);
            LogRecorder log;
            FifoWatchdog watchdog({path});
            Start(store);
            EXPECT_FALSE(watchdog.Finish()) << "the game waited on a FIFO";
            layer_.denied.clear();
            const std::string reason = store == Store::Prefs && c.cannotRead ? "Permission denied" : c.reason;
            EXPECT_EQ(log.Count(c.cannotRead && store == Store::Save ? LogLevel::Error : LogLevel::Warning, reason), 1)
                << log.Dump();
            EXPECT_TRUE(log.Logged("kept as " + Kept(path))) << log.Dump();
            if (store == Store::Save) {
                EXPECT_EQ(log.Count(LogLevel::Warning, kTamperWarning), c.cannotRead ? 0 : 1)
                    << "a permission error is not an edit of the file";
                EXPECT_EQ(SaveData::Instance, [] {
                    SaveData d;
                    d.hashOfSaveData = SaveData::Instance.hashOfSaveData;
                    return d;
                }()) << "the game runs on the defaults";
                EXPECT_TRUE(fs::is_regular_file(path)) << "a new save file of the defaults";
            } else {
                EXPECT_FALSE(Prefs::HasKey("firsttime"));
            }
            c.keptCheck(Kept(path));
            EXPECT_TRUE(WriteAChange(store));
            ExpectTheChangeInTheNextRun(store);
        }
    }
}

// Entries beside the store's file (where an earlier version put its temporary file, where bad
// files are kept) never stop a save, are never written through, and are not lost.
TEST_F(HostileFilesTest, EntriesBesideTheFileNeitherStopSavingNorGetLost) {
    struct Case {
        const char* what;
        std::function<void(HostileFilesTest&, const std::string& path)> place;
        bool withBadFile;  // the store's own file is unusable too, so something must be kept aside
        std::function<void(HostileFilesTest&, const std::string& path)> check;
    };
    const Case cases[] = {
        {"a folder at .tmp",
         [](HostileFilesTest& t, const std::string& p) {
             fs::create_directories(p + ".tmp");
             t.WriteFile(p + ".tmp/notes.txt", "mine");
         },
         false,
         [](HostileFilesTest&, const std::string& p) { EXPECT_EQ(ReadFile(p + ".tmp/notes.txt"), "mine"); }},
        {"a link at .tmp to a file of the player's",
         [](HostileFilesTest& t, const std::string& p) {
             t.WriteFile(t.DataFile("precious.txt"), "precious");
             fs::create_symlink(t.DataFile("precious.txt"), p + ".tmp");
         },
         false,
         [](HostileFilesTest& t, const std::string& p) {
             EXPECT_EQ(ReadFile(t.DataFile("precious.txt")), "precious") << "never written through a link";
             EXPECT_FALSE(fs::is_symlink(p));
         }},
        {"a folder at .bad",
         [](HostileFilesTest& t, const std::string& p) {
             fs::create_directories(p + ".bad");
             t.WriteFile(p + ".bad/older.txt", "older");
         },
         true,
         [](HostileFilesTest&, const std::string& p) {
             EXPECT_EQ(ReadFile(Kept(p, 1) + "/older.txt"), "older") << "moved one place back, whole";
         }},
        {"a FIFO at .bad", [](auto&, const std::string& p) { ASSERT_EQ(::mkfifo(Kept(p).c_str(), 0600), 0); }, true,
         [](HostileFilesTest&, const std::string& p) { EXPECT_TRUE(IsFifo(Kept(p, 1))); }},
        {"a file nobody may read at .bad",
         [](HostileFilesTest& t, const std::string& p) {
             t.WriteFile(Kept(p), "older");
             ::chmod(Kept(p).c_str(), 0);
         },
         true,
         [](HostileFilesTest&, const std::string& p) {
             ::chmod(Kept(p, 1).c_str(), 0600);
             EXPECT_EQ(ReadFile(Kept(p, 1)), "older");
         }},
    };
    const std::string badText = "Level = 4";
    for (Store store : {Store::Save, Store::Prefs}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(Name(store)) + ": " + c.what);
            Clean();
            const std::string path = PathOf(store);
            c.place(*this, path);
            if (c.withBadFile) WriteFile(path, badText);
            LogRecorder log;
            Start(store);
            EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Dump();
            if (c.withBadFile) {
                EXPECT_EQ(ReadFile(Kept(path)), badText) << "the newest bad file is in front";
            }
            EXPECT_TRUE(WriteAChange(store)) << log.Dump();
            EXPECT_TRUE(fs::is_regular_file(path));
            c.check(*this, path);
            ExpectTheChangeInTheNextRun(store);
        }
    }
}

// Bad files one after another: each is kept, none is written over, and only the oldest goes
// once the kept copies are full.
TEST_F(HostileFilesTest, EveryBadFileIsKeptUpToAFixedNumberTheOldestDropped) {
    for (Store store : {Store::Save, Store::Prefs}) {
        SCOPED_TRACE(Name(store));
        Clean();
        const std::string path = PathOf(store);
        auto badFile = [&](int i) {
            if (store == Store::Prefs) return "{\"Avatar\": " + std::to_string(i) + ",";  // cut short
            // A save that verifies apart from its coins: the digest fails.
            SaveData::Instance = SaveData();
            SaveData::Instance.Coins = i;
            Zarn_SaveLoad::SaveProgress();
            std::string text = ReadFile(path);
            return text.replace(text.find("\"Coins\": "), 9, "\"Coins\": 1");
        };
        std::vector<std::string> written;
        for (int i = 0; i < kKeptBadCopies + 2; ++i) {
            written.push_back(badFile(i));
            WriteFile(path, written.back());
            LogRecorder log;
            Start(store);
            EXPECT_EQ(log.Count(LogLevel::Warning, "kept as " + Kept(path)), 1) << log.Dump();
            for (int n = 0; n < kKeptBadCopies && n <= i; ++n)
                EXPECT_EQ(ReadFile(Kept(path, n)), written[i - n]) << "kept copy " << n << " after " << i + 1;
        }
        EXPECT_FALSE(fs::exists(Kept(path, kKeptBadCopies))) << "no more than the fixed number";
    }
}

// A save killed between creating its temporary file and the rename leaves the file behind; the
// next start removes such leftovers (and an earlier version's "name.tmp"), nothing else.
TEST_F(HostileFilesTest, StaleTemporaryFilesAreRemovedAtStart) {
    // Fails at the rename and cleans nothing, as a kill there would leave it.
    struct KilledAtRename : FileLayer {
        int Rename(const char*, const char*) override {
            errno = EIO;
            return -1;
        }
        int Unlink(const char*) override { return 0; }
    };
    for (Store store : {Store::Save, Store::Prefs}) {
        SCOPED_TRACE(Name(store));
        Clean();
        const std::string path = PathOf(store);
        {
            KilledAtRename killed;
            AtomicFile::SetLayer(&killed);
            for (int i = 0; i < 3; ++i) EXPECT_FALSE(AtomicFile::Write(path, "half a save"));
            AtomicFile::SetLayer(&layer_);
        }
        ASSERT_EQ(AtomicFile::TemporaryFilesOf(path).size(), 3u);
        WriteFile(path + ".tmp", "an earlier version's leftover");
        fs::create_directories(DataFile("keep.tmp"));
        WriteFile(DataFile("notes.tmp"), "not ours");
        Start(store);
        EXPECT_TRUE(AtomicFile::TemporaryFilesOf(path).empty());
        EXPECT_FALSE(fs::exists(path + ".tmp"));
        EXPECT_TRUE(fs::is_directory(DataFile("keep.tmp")));
        EXPECT_EQ(ReadFile(DataFile("notes.tmp")), "not ours");
    }
}

// Someone who guesses the temporary name and puts a link there first gains nothing: the
// writer creates its file exclusively, never through a link, and picks another name.
TEST_F(HostileFilesTest, ALinkPlantedAtTheTemporaryNameIsNeverWrittenThrough) {
    struct PlantsALink : FileLayer {
        std::string victim;
        int planted = 0;
        int Open(const char* path, int flags, unsigned mode) override {
            if ((flags & O_CREAT) && planted++ == 0) fs::create_symlink(victim, path);
            return FileLayer::Open(path, flags, mode);
        }
    } layer;
    layer.victim = DataFile("precious.txt");
    WriteFile(layer.victim, "precious");
    AtomicFile::SetLayer(&layer);
    SaveData::Instance.Coins = 500;
    const bool saved = Zarn_SaveLoad::SaveProgress();
    AtomicFile::SetLayer(&layer_);
    EXPECT_TRUE(saved);
    EXPECT_EQ(layer.planted, 2) << "the planted name was refused and another one drawn";
    EXPECT_EQ(ReadFile(layer.victim), "precious");
    EXPECT_FALSE(fs::is_symlink(Zarn_SaveLoad::GetSavePath()));
    SaveData::Instance = SaveData();
    Zarn_SaveLoad::LoadProgress();
    EXPECT_EQ(SaveData::Instance.Coins, 500);
}

// A file whose size cannot be asked beforehand (still growing, a /proc file) is read up to the
// cap and then refused, however much more it would give.
TEST_F(HostileFilesTest, TheReadCapHoldsWhenTheSizeIsNotKnownBeforehand) {
    struct EndlessFile : FileLayer {
        std::size_t given = 0;
        long Read(int, void* data, unsigned long size) override {
            std::memset(data, ' ', size);
            given += size;
            return (long)size;
        }
    } layer;
    WriteFile(DataFile("growing.json"), "{}");
    AtomicFile::SetLayer(&layer);
    const FileText file = Files::ReadRegular(DataFile("growing.json"), kMaxDataFileBytes);
    AtomicFile::SetLayer(&layer_);
    EXPECT_EQ(file.status, FileRead::TooLarge);
    EXPECT_TRUE(file.text.empty());
    EXPECT_LE(layer.given, kMaxDataFileBytes + 1);
}

// "The previous save file is kept" only when there is one.
TEST_F(HostileFilesTest, AFailedSaveSaysAPreviousFileIsKeptOnlyWhenThereIsOne) {
    struct ReadOnlyDisk : FileLayer {
        int Open(const char* path, int flags, unsigned mode) override {
            if (flags & O_CREAT) {
                errno = EROFS;
                return -1;
            }
            return FileLayer::Open(path, flags, mode);
        }
    } disk;
    struct Case {
        const char* what;
        bool previous;
        const char* logged;
    };
    const Case cases[] = {
        {"first run", false, "Saving progress failed: cannot create "},
        {"later run", true, "Saving progress failed, the previous save file is kept: cannot create "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clean();
        if (c.previous) {
            ASSERT_TRUE(Zarn_SaveLoad::SaveProgress());
        }
        AtomicFile::SetLayer(&disk);
        LogRecorder log;
        EXPECT_FALSE(Zarn_SaveLoad::SaveProgress());
        AtomicFile::SetLayer(&layer_);
        EXPECT_EQ(log.Count(LogLevel::Error, c.logged), 1) << log.Dump();
        EXPECT_EQ(log.Count(LogLevel::Error, "previous save file is kept"), c.previous ? 1 : 0);
    }
}

// The real start of the game, FIFOs under both names: the splash reaches the main menu.
TEST_F(HostileFilesTest, TheGameStartsWithFifosUnderTheSaveAndPreferencesNames) {
    const std::string save = PathOf(Store::Save), prefs = PathOf(Store::Prefs);
    ASSERT_EQ(::mkfifo(save.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(prefs.c_str(), 0600), 0);
    Prefs::Reload();
    FifoWatchdog watchdog({save, prefs});
    ASSERT_TRUE(LoadScene("SplashScreen"));
    for (int frame = 0; frame < 600 && ActiveScene() != "MainMenu"; ++frame) Step();
    Prefs::SetInt("firsttime", 1);
    Step();  // the end of the frame writes the preferences
    EXPECT_FALSE(watchdog.Finish()) << "the game waited on a FIFO";
    EXPECT_EQ(ActiveScene(), "MainMenu");
    EXPECT_TRUE(IsFifo(Kept(save)));
    EXPECT_TRUE(IsFifo(Kept(prefs)));
    EXPECT_TRUE(fs::is_regular_file(save));
    EXPECT_TRUE(fs::is_regular_file(prefs));
    EXPECT_TRUE(Logged("Unreadable save file (it is a FIFO, not a file) kept as " + Kept(save), LogLevel::Warning));
}

}  // namespace
