// The save file: digest check, resets, file layout, unusable files, and the atomic writer
// under failures and crashes.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>

#include "platform/Files.h"
#include "core/SaveData.h"
#include "core/Zarn_SaveLoad.h"
#include "core/CoreTestSupport.h"

namespace {
using ordered_json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// This must match the logged text byte for byte, including the space before the exclamation mark:
// some tests compare whole log lines with it.
const char* kTamperWarning = "Save file modification detected, Resetting your progress !";

// Builds a rifle whose two flag lists differ in length and whose numbers are mostly distinct, so
// that two members swapped on the way to disk show up. The fixed save text "after some play"
// further down holds these same values under a digest, so a changed number here breaks that test
// too.
PlayerSaveableAttributes Rifle(std::string name, bool locked) {
    PlayerSaveableAttributes p;
    p.Name = std::move(name);
    p.MagizeUpdation = 2;
    p.BulletUpdation = 1;
    p.ScopeUpdation = 3;
    p.TextureLocked = {false, true, true};
    p.damage = 40;
    p.range = 55;
    p.zoom = 12;
    p.mazine = 5;
    p.Locked = locked;
    p.BulletTexturelocked = {false, true};
    p.BulletTextureEquiped = 1;
    p.gunTextureEquipped = 0;
    return p;
}

// A record with progress and non-default settings, as after some play.
SaveData PlayedRecord() {
    // The digest stays empty here, because SaveProgress computes it and stores it in
    // SaveData::Instance. Music off and a sensitivity of 0.1 differ from the defaults, so a load
    // that silently falls back to them is noticed. Sound is on, which is also its default.
    SaveData d;
    d.Level = 4;
    d.Coins = 1250;
    d.players = {Rifle("M24", false), Rifle("Dragunov", true)};
    d._music = false;
    d._sound = true;
    d._sensitivity = 0.1f;
    return d;
}

// Leaves hashOfSaveData out on purpose: a record that has been through a load or a reset carries a
// digest, while a new SaveData() has none.
void ExpectDefaults(const SaveData& d) {
    EXPECT_EQ(d.Level, 1);
    EXPECT_EQ(d.Coins, 0);
    EXPECT_TRUE(d.players.empty());
    EXPECT_TRUE(d._music);
    EXPECT_TRUE(d._sound);
    EXPECT_FLOAT_EQ(d._sensitivity, 2.5f);
}

// SaveData::Instance is global and outlives a single test, so a test has to put its own record
// there before relying on it. The save file lives in the data folder that the base class provides
// as dir_.
class SaveLoadTest : public DataFolderTest {
protected:
    std::string Path() const { return Zarn_SaveLoad::GetSavePath(); }
    // Saves the played record and returns the file's text.
    std::string SavePlayed() {
        // The result is checked with EXPECT and not ASSERT because a fatal googletest assertion
        // needs a function returning void, and this one returns the file's text.
        SaveData::Instance = PlayedRecord();
        EXPECT_TRUE(Zarn_SaveLoad::SaveProgress());
        return ReadFile(Path());
    }
    // What every scene's start-up does: a fresh record, then the file over it.
    void LoadFresh() {
        // Without the fresh record, values left in memory by the saving half of a test could pass
        // for values read from disk.
        SaveData::Instance = SaveData();
        Zarn_SaveLoad::LoadProgress();
    }
    // Edits the file as a player with a text editor would (same layout, one member changed).
    void EditFile(const std::function<void(ordered_json&)>& edit) {
        // ordered_json keeps the members in file order, where the plain json type would sort them
        // by name. Together with the indent of 4 this leaves the edited member as the difference
        // from what the game wrote.
        ordered_json j = ordered_json::parse(ReadFile(Path()));
        edit(j);
        WriteFile(Path(), j.dump(4));
    }
    // After a reset the file holds the default record and verifies on the next start.
    void ExpectFreshFileThatVerifies() {
        // The missing warning is the real proof here. The default values alone would also appear
        // if the file were refused and reset a second time.
        LogRecorder log;
        LoadFresh();
        EXPECT_EQ(log.Count(LogLevel::Warning), 0) << "the file written by the reset does not verify";
        ExpectDefaults(SaveData::Instance);
    }
};

// Compared as paths rather than as strings, so a doubled separator would not count as a
// difference.
TEST_F(SaveLoadTest, SavePathIsTheDataFolderAndFileName) {
    EXPECT_EQ(fs::path(Path()), dir_ / "SavedGame.json");
}

// A missing file is the normal first start and not a fault: one Info line, no warning, and a file
// that already carries its digest.
TEST_F(SaveLoadTest, FirstRunCreatesTheFileWithTheDefaults) {
    LogRecorder log;
    LoadFresh();
    ASSERT_TRUE(fs::exists(Path()));
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u) << log.Dump();
    EXPECT_EQ(lines[0].first, LogLevel::Info);
    EXPECT_EQ(lines[0].second, "New Game Creation Successful --> " + Path());

    SaveData onDisk;
    ASSERT_TRUE(Zarn_SaveLoad::FromJSON(ReadFile(Path()), onDisk));
    ExpectDefaults(onDisk);
    // The digest is taken over SaveObjectJSON(), which is built from SaveData::Instance, and not
    // over the text of the file. It can be recomputed here because LoadFresh left the same default
    // record in memory. SHA-256 gives 32 bytes, hence 64 hex digits.
    EXPECT_EQ(onDisk.hashOfSaveData, Zarn_SaveLoad::HashGenerator(Zarn_SaveLoad::SaveObjectJSON()));
    EXPECT_EQ(onDisk.hashOfSaveData.size(), 64u);
    // A record without rifles must still write a list, not null or a missing member.
    EXPECT_TRUE(ordered_json::parse(ReadFile(Path()))["players"].is_array());
}

TEST_F(SaveLoadTest, LaterStartReadsBackEverySavedField) {
    SavePlayed();
    // Copied before LoadFresh replaces the instance. The copy includes the digest that
    // SaveProgress stored, so the comparison covers that as well.
    const SaveData saved = SaveData::Instance;
    LogRecorder log;
    LoadFresh();
    EXPECT_EQ(SaveData::Instance, saved);
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u) << log.Dump();
    EXPECT_EQ(lines[0].first, LogLevel::Info);
    EXPECT_EQ(lines[0].second, "Game Load Successful --> " + Path());
}

// The settings lie outside the digest, so a player may edit them. Each case changes the played
// value (music off to on, sound on to off, 0.1 to 1.75), which shows that the edit was really read
// and not replaced by the saved value.
TEST_F(SaveLoadTest, SettingsEditedByHandLoadWithoutReset) {
    struct Case {
        const char* member;
        ordered_json value;
        std::function<void(const SaveData&)> check;
    };
    const Case cases[] = {
        {"_music", true, [](const SaveData& d) { EXPECT_TRUE(d._music); }},
        {"_sound", false, [](const SaveData& d) { EXPECT_FALSE(d._sound); }},
        {"_sensitivity", 1.75, [](const SaveData& d) { EXPECT_FLOAT_EQ(d._sensitivity, 1.75f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        // Saved anew for each case, so that the edit of one case is not carried into the next.
        SavePlayed();
        EditFile([&](ordered_json& j) { j[c.member] = c.value; });
        LogRecorder log;
        LoadFresh();
        EXPECT_EQ(log.Count(LogLevel::Warning), 0);
        EXPECT_EQ(SaveData::Instance.Coins, 1250);
        EXPECT_EQ(SaveData::Instance.Level, 4);
        EXPECT_EQ(SaveData::Instance.players, PlayedRecord().players);
        c.check(SaveData::Instance);
    }
}

// The edits of progress leave valid JSON with the right types, so it is the digest comparison that
// has to catch them. The second rifle is saved as locked and the third skin flag of the first
// rifle is true, so setting either to false is a real change.
TEST_F(SaveLoadTest, ProgressEditedByHandResetsEverything) {
    struct Case {
        const char* what;
        std::function<void(ordered_json&)> edit;
    };
    const Case cases[] = {
        {"coins raised", [](ordered_json& j) { j["Coins"] = 500000; }},
        {"level raised", [](ordered_json& j) { j["Level"] = 30; }},
        {"rifle unlocked", [](ordered_json& j) { j["players"][1]["Locked"] = false; }},
        {"skin unlocked", [](ordered_json& j) { j["players"][0]["TextureLocked"][2] = false; }},
        {"rifle removed", [](ordered_json& j) { j["players"].erase(1); }},
        {"digest emptied", [](ordered_json& j) { j["hashOfSaveData"] = ""; }},
        {"digest removed", [](ordered_json& j) { j.erase("hashOfSaveData"); }},
        {"digest altered", [](ordered_json& j) {
             // Swaps the first hex digit for one that surely differs: 'a' becomes 'b', and any
             // other digit becomes 'a'. The digest keeps its length and its alphabet, so a check
             // of its form alone would not notice.
             std::string h = j["hashOfSaveData"];
             h[0] = h[0] == 'a' ? 'b' : 'a';
             j["hashOfSaveData"] = h;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy kept by the previous case must not be able to stand in for the one this case
        // should produce.
        fs::remove(Zarn_SaveLoad::GetBadFilePath());
        SavePlayed();
        EditFile(c.edit);
        // Read before loading, because the reset writes a new file under the same name.
        const std::string edited = ReadFile(Path());
        LogRecorder log;
        LoadFresh();
        ExpectDefaults(SaveData::Instance);
        auto lines = log.lines();
        // The order matters: the old file is put aside first, then the reset is announced, and the
        // load ends with its usual success line, since a reset still leaves a usable game. The
        // count is asserted before the lines are indexed.
        ASSERT_EQ(lines.size(), 3u) << log.Dump();
        EXPECT_EQ(lines[0], std::make_pair(LogLevel::Warning, "Save file that failed its digest check kept as " +
                                                                  Zarn_SaveLoad::GetBadFilePath()));
        EXPECT_EQ(lines[1], std::make_pair(LogLevel::Warning, std::string(kTamperWarning)));
        EXPECT_EQ(lines[2], std::make_pair(LogLevel::Info, "Game Load Successful --> " + Path()));
        EXPECT_EQ(ReadFile(Zarn_SaveLoad::GetBadFilePath()), edited) << "the reset file is kept byte for byte";
        // Kept for last, because it loads again and replaces the record checked above.
        ExpectFreshFileThatVerifies();
    }
}

TEST_F(SaveLoadTest, MissingMembersKeepTheirDefaultsAndTakePartInTheCheck) {
    struct Case {
        const char* member;
        int coins;        // coins in the saved record
        bool expectReset;
    };
    // With 0 coins saved, the digest covers 0, and the erased member reads as 0, so they agree.
    // With 1250 saved, the digest covers 1250 but is recomputed over 0, so the progress is reset.
    // A missing rifle list reads as empty against the two rifles that were saved.
    const Case cases[] = {
        {"_sensitivity", 1250, false},  // settings are not covered by the digest
        {"Coins", 0, false},            // absent reads as the default, which is what was saved
        {"Coins", 1250, true},          // absent reads as 0, which the digest does not cover
        {"players", 1250, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " with coins " + std::to_string(c.coins));
        SaveData::Instance = PlayedRecord();
        // Set before saving, so that the digest in the file covers this number of coins.
        SaveData::Instance.Coins = c.coins;
        ASSERT_TRUE(Zarn_SaveLoad::SaveProgress());
        EditFile([&](ordered_json& j) { j.erase(c.member); });
        LogRecorder log;
        LoadFresh();
        EXPECT_EQ(log.Count(LogLevel::Warning, kTamperWarning), c.expectReset ? 1 : 0);
        if (!c.expectReset) {
            EXPECT_EQ(SaveData::Instance.Coins, c.coins);
            EXPECT_EQ(SaveData::Instance.players.size(), 2u);
        }
        if (std::string(c.member) == "_sensitivity" && !c.expectReset) {
            EXPECT_FLOAT_EQ(SaveData::Instance._sensitivity, 2.5f);
        }
    }
}

// Unlike the edits above, these texts cannot be read as a record: they are broken JSON, the wrong
// kind of value or a member of the wrong type. The outcome is the same, a reset with the old bytes
// kept.
TEST_F(SaveLoadTest, UnusableFileIsKeptAsideAndProgressReset) {
    const std::string good = SavePlayed();
    // Both helpers start from the good text each time, so a case differs from a valid save in one
    // member.
    auto withMember = [&](const char* member, ordered_json value) {
        ordered_json j = ordered_json::parse(good);
        j[member] = std::move(value);
        return j.dump(4);
    };
    auto withRifleMember = [&](const char* member, ordered_json value) {
        ordered_json j = ordered_json::parse(good);
        j["players"][0][member] = std::move(value);
        return j.dump(4);
    };
    struct Case {
        const char* what;
        std::string text;
    };
    // Numbers are not bent to fit: 4.5 must not become level 4, and 10000000000 lies above the int
    // maximum of 2147483647 and must not wrap round. The 100000 nested brackets would exhaust the
    // stack of a reader that recurses once per level, which would end the whole test program
    // instead of failing one case.
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"empty", ""},
        {"not JSON", "Level = 4"},
        {"an array", "[1, 2, 3]"},
        {"coins as text", withMember("Coins", "1250")},
        {"level as a fraction", withMember("Level", 4.5)},
        {"level beyond int", withMember("Level", 10000000000LL)},
        {"digest as number", withMember("hashOfSaveData", 12)},
        {"players as object", withMember("players", ordered_json::object())},
        {"rifle as number", withMember("players", ordered_json::array({7}))},
        {"skin flags as numbers", withRifleMember("TextureLocked", ordered_json::array({1, 0}))},
        {"rifle name as number", withRifleMember("Name", 24)},
        {"nested too deeply", std::string(100000, '[') + std::string(100000, ']')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(Zarn_SaveLoad::GetBadFilePath());
        WriteFile(Path(), c.text);
        LogRecorder log;
        LoadFresh();
        ExpectDefaults(SaveData::Instance);
        // Lines are counted by their text here, rather than fixing the whole log as the digest
        // test does, so the case does not depend on how the reason for refusing the file is
        // worded.
        EXPECT_EQ(log.Count(LogLevel::Warning, kTamperWarning), 1);
        EXPECT_EQ(log.Count(LogLevel::Info, "Game Load Successful --> " + Path()), 1);
        ASSERT_TRUE(fs::exists(Zarn_SaveLoad::GetBadFilePath()));
        EXPECT_EQ(ReadFile(Zarn_SaveLoad::GetBadFilePath()), c.text) << "the unusable file must be kept byte for byte";
        ExpectFreshFileThatVerifies();
    }
}

// As the digest does not cover the settings, a bad one costs the player that setting and nothing
// else: no reset and no file put aside.
TEST_F(SaveLoadTest, WrongTypedSettingFallsBackToItsDefaultAndKeepsTheProgress) {
    struct Case {
        const char* member;
        ordered_json value;
        const char* warning;
    };
    // These are the endings of the warnings; the member's name is put in front when the line is
    // compared. Music and sound can share one ending because both default to true.
    const char* notBool = "is not true or false, using its default true";
    const char* notFloat = "is not a number in the float range, using its default 2.5";
    // Values are not converted: 0 and the text "false" are refused as flags although their meaning
    // seems plain. 1e300 is a valid JSON number but far above the largest float, about 3.4e38, so
    // it counts as unusable as well.
    const Case cases[] = {
        {"_music", 0, notBool},
        {"_music", "false", notBool},
        {"_sound", nullptr, notBool},
        {"_sensitivity", "fast", notFloat},
        {"_sensitivity", 1e300, notFloat},
        {"_sensitivity", ordered_json::array({1.5}), notFloat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " = " + c.value.dump());
        // A copy left over from an earlier case would make the check that nothing was put aside
        // fail for the wrong reason.
        fs::remove(Zarn_SaveLoad::GetBadFilePath());
        SavePlayed();
        EditFile([&](ordered_json& j) { j[c.member] = c.value; });
        LogRecorder log;
        LoadFresh();
        auto lines = log.lines();
        ASSERT_EQ(lines.size(), 2u) << log.Dump();
        EXPECT_EQ(lines[0], std::make_pair(LogLevel::Warning,
                                           "Save file setting \"" + std::string(c.member) + "\" " + c.warning));
        EXPECT_EQ(lines[1], std::make_pair(LogLevel::Info, "Game Load Successful --> " + Path()));
        EXPECT_FALSE(fs::exists(Zarn_SaveLoad::GetBadFilePath())) << "a usable file is not kept aside";

        const SaveData played = PlayedRecord();
        EXPECT_EQ(SaveData::Instance.Level, played.Level);
        EXPECT_EQ(SaveData::Instance.Coins, played.Coins);
        EXPECT_EQ(SaveData::Instance.players, played.players);
        // The bad setting takes its default; the others keep what was saved.
        const std::string m = c.member;
        EXPECT_EQ(SaveData::Instance._music, m == "_music" ? true : played._music);
        // The played record has sound on, which equals the default, so this value alone cannot
        // show that the fallback ran. For that case the warning compared above is the proof.
        EXPECT_EQ(SaveData::Instance._sound, m == "_sound" ? true : played._sound);
        EXPECT_FLOAT_EQ(SaveData::Instance._sensitivity, m == "_sensitivity" ? 2.5f : played._sensitivity);

        // The next save writes the default back, and that file loads without a word.
        ASSERT_TRUE(Zarn_SaveLoad::SaveProgress());
        // A second recorder, so that the warning about the bad setting from the first load is not
        // counted against this one.
        LogRecorder again;
        LoadFresh();
        EXPECT_EQ(again.Count(LogLevel::Warning), 0) << again.Dump();
        EXPECT_EQ(SaveData::Instance.Coins, played.Coins);
    }
}

// Falling back to a default for the setting must not replace the digest check: the raised coins
// still cost the progress, and with it the played settings.
TEST_F(SaveLoadTest, WrongTypedSettingInATamperedFileStillResets) {
    SavePlayed();
    EditFile([](ordered_json& j) {
        j["_music"] = 0;
        j["Coins"] = 999999;
    });
    LogRecorder log;
    LoadFresh();
    EXPECT_EQ(log.Count(LogLevel::Warning, kTamperWarning), 1) << log.Dump();
    ExpectDefaults(SaveData::Instance);
}

// A folder under the save file's name (a user's mistake, a broken sync tool) cannot be read:
// it is handled like an unreadable file and the game goes on.
TEST_F(SaveLoadTest, AFolderInPlaceOfTheFileIsKeptAsideAndTheGameRuns) {
    // Creates a folder named like the save file. The note inside shows later whether the folder
    // was moved whole or was emptied on the way.
    fs::create_directories(Path());
    WriteFile(Path() + "/notes.txt", "mine");
    LogRecorder log;
    LoadFresh();
    ExpectDefaults(SaveData::Instance);
    // The searched text starts inside the parenthesis that gives the reason, so the count matches
    // on a part of the line.
    EXPECT_EQ(log.Count(LogLevel::Warning, "it is a folder, not a file) kept as " + Zarn_SaveLoad::GetBadFilePath()),
              1)
        << log.Dump();
    EXPECT_EQ(log.Count(LogLevel::Warning, kTamperWarning), 1);
    EXPECT_EQ(log.Count(LogLevel::Info, "Game Load Successful --> " + Path()), 1);
    // Moving the folder aside succeeded, so this stays at warnings. The next test covers the error
    // logged when the move is refused.
    EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Dump();
    EXPECT_EQ(ReadFile(Zarn_SaveLoad::GetBadFilePath() + "/notes.txt"), "mine") << "the folder is kept whole";
    EXPECT_TRUE(fs::is_regular_file(Path()));
    ExpectFreshFileThatVerifies();
}

// Renaming the save file aside is refused (by the file layer here; a mount point or a file of
// another user in a shared folder in life).
class RefuseToMoveTheSave : public FileLayer {
public:
    // Refuses a rename away from the save path and passes the others on. The writer's rename onto
    // that path therefore reaches the system, which fails it by itself because a file cannot
    // replace a folder. errno is set because callers of rename look there for the reason.
    int Rename(const char* from, const char* to) override {
        if (std::string(from) == Zarn_SaveLoad::GetSavePath()) {
            errno = EBUSY;
            return -1;
        }
        return FileLayer::Rename(from, to);
    }
};

// Installs a file layer and puts the former one back at the end of the scope, also when an
// assertion leaves the test early. The layer is not owned: declare it before the scope, so that it
// is destroyed after the scope and AtomicFile is not left pointing to a dead object.
struct LayerScope {
    explicit LayerScope(FileLayer* layer) : previous(AtomicFile::SetLayer(layer)) {}
    ~LayerScope() { AtomicFile::SetLayer(previous); }
    FileLayer* previous;
};

// With the folder stuck in place no save file can be written. The game must still start with the
// defaults, and losing saves is preferred to deleting what the player has there.
TEST_F(SaveLoadTest, AFolderThatCannotBeKeptAsideIsLoggedAndTheGameStillRuns) {
    fs::create_directories(Path());
    WriteFile(Path() + "/notes.txt", "mine");
    RefuseToMoveTheSave layer;
    LayerScope scope(&layer);
    LogRecorder log;
    LoadFresh();
    ExpectDefaults(SaveData::Instance);
    EXPECT_EQ(log.Count(LogLevel::Error, "could not be kept as " + Zarn_SaveLoad::GetBadFilePath()), 1) << log.Dump();
    EXPECT_EQ(log.Count(LogLevel::Info, "Game Load Successful --> " + Path()), 1);
    EXPECT_EQ(ReadFile(Path() + "/notes.txt"), "mine") << "nothing of the player's is deleted";
    EXPECT_FALSE(fs::exists(Zarn_SaveLoad::GetBadFilePath()));

    // Later saves fail the same clean way, and do not claim a save file is kept.
    SaveData::Instance.Coins = 10;
    // Cleared so that the count below sees the errors of this save and not those of the load.
    log.Clear();
    EXPECT_FALSE(Zarn_SaveLoad::SaveProgress());
    EXPECT_EQ(log.Count(LogLevel::Error, "Saving progress failed: cannot replace " + Path()), 1) << log.Dump();
    EXPECT_EQ(ReadFile(Path() + "/notes.txt"), "mine");
}

// A file whose digest holds can still carry values no play reaches (written by a broken
// build, or crafted with the digest recomputed): each is brought into range before use, with
// a warning naming it, and the rest of the progress stays.
TEST_F(SaveLoadTest, ValuesOfAFileThatVerifiesAreBroughtIntoRangeBeforeUse) {
    // Winning the last level leaves the record one past it, so this is the highest valid value and
    // not yet an error. The case "last level won" expects it to load without a warning.
    const int pastLastLevel = GameManager::totalLevelsCount + 1;
    auto rifles = [](int n) { return std::vector<PlayerSaveableAttributes>(n, Rifle("M24", false)); };
    struct Case {
        const char* what;
        std::function<void(SaveData&)> make;  // the record as saved; the file verifies
        std::string warning;                  // empty: nothing to say
        std::function<void(const SaveData&)> check;
    };
    // Limits are tested on both sides: 64 rifles stay, 65 lose one. Upgrade levels go to the
    // nearest bound (5000 to 1000), but an impossible skin becomes -1 and a sensitivity outside
    // its range becomes 2.5. In the cut name, 255 letters are followed by a two-byte character, so
    // 256 bytes would split it and the cut falls back to 255; the full length is 255 + 2 + 6 =
    // 263.
    const Case cases[] = {
        {"level 0", [](SaveData& d) { d.Level = 0; }, "Save file value \"Level\" is 0, using 1",
         [](const SaveData& d) { EXPECT_EQ(d.Level, 1); }},
        {"negative level", [](SaveData& d) { d.Level = -7; }, "Save file value \"Level\" is -7, using 1",
         [](const SaveData& d) { EXPECT_EQ(d.Level, 1); }},
        {"level far past the last", [](SaveData& d) { d.Level = INT_MAX; },
         "Save file value \"Level\" is 2147483647, using " + std::to_string(pastLastLevel),
         [&](const SaveData& d) { EXPECT_EQ(d.Level, pastLastLevel); }},
        {"last level won", [&](SaveData& d) { d.Level = pastLastLevel; }, "",
         [&](const SaveData& d) { EXPECT_EQ(d.Level, pastLastLevel); }},
        {"negative coins", [](SaveData& d) { d.Coins = -5; }, "Save file value \"Coins\" is -5, using 0",
         [](const SaveData& d) { EXPECT_EQ(d.Coins, 0); }},
        {"65 rifles", [&](SaveData& d) { d.players = rifles(65); },
         "Save file member \"players\" holds 65 rifles, more than 64; the rest are dropped",
         [](const SaveData& d) { EXPECT_EQ(d.players.size(), 64u); }},
        {"64 rifles", [&](SaveData& d) { d.players = rifles(64); }, "",
         [](const SaveData& d) { EXPECT_EQ(d.players.size(), 64u); }},
        {"a name of 300 bytes", [](SaveData& d) { d.players[0].Name = std::string(300, 'x'); },
         "Save file value \"players[0].Name\" is 300 bytes long, more than 256; it is cut short",
         [](const SaveData& d) { EXPECT_EQ(d.players[0].Name, std::string(256, 'x')); }},
        {"a name cut inside a character",
         [](SaveData& d) { d.players[1].Name = std::string(255, 'x') + "\xc5\x82" + "ucznik"; },
         "Save file value \"players[1].Name\" is 263 bytes long",
         [](const SaveData& d) { EXPECT_EQ(d.players[1].Name, std::string(255, 'x')) << "whole characters only"; }},
        {"negative magazine level", [](SaveData& d) { d.players[0].MagizeUpdation = -1; },
         "Save file value \"players[0].MagizeUpdation\" is -1, using 0",
         [](const SaveData& d) { EXPECT_EQ(d.players[0].MagizeUpdation, 0); }},
        {"absurd scope level", [](SaveData& d) { d.players[1].ScopeUpdation = 5000; },
         "Save file value \"players[1].ScopeUpdation\" is 5000, using 1000",
         [](const SaveData& d) { EXPECT_EQ(d.players[1].ScopeUpdation, 1000); }},
        {"no bullet skin equipped", [](SaveData& d) { d.players[0].BulletTextureEquiped = -1; }, "",
         [](const SaveData& d) { EXPECT_EQ(d.players[0].BulletTextureEquiped, -1); }},
        {"bullet skin below none", [](SaveData& d) { d.players[0].BulletTextureEquiped = -2; },
         "Save file value \"players[0].BulletTextureEquiped\" is -2, using -1 (none)",
         [](const SaveData& d) { EXPECT_EQ(d.players[0].BulletTextureEquiped, -1); }},
        {"absurd rifle skin", [](SaveData& d) { d.players[1].gunTextureEquipped = 1000000; },
         "Save file value \"players[1].gunTextureEquipped\" is 1000000, using -1 (none)",
         [](const SaveData& d) { EXPECT_EQ(d.players[1].gunTextureEquipped, -1); }},
        {"sensitivity 0", [](SaveData& d) { d._sensitivity = 0.0f; },
         "Save file setting \"_sensitivity\" is 0.0, not between 0.01 and 100.0, using its default 2.5",
         [](const SaveData& d) { EXPECT_FLOAT_EQ(d._sensitivity, 2.5f); }},
        {"negative sensitivity", [](SaveData& d) { d._sensitivity = -3.0f; },
         "Save file setting \"_sensitivity\" is -3.0, not between",
         [](const SaveData& d) { EXPECT_FLOAT_EQ(d._sensitivity, 2.5f); }},
        {"sensitivity 1e30", [](SaveData& d) { d._sensitivity = 1e30f; },
         "Save file setting \"_sensitivity\" is 1e+30, not between",
         [](const SaveData& d) { EXPECT_FLOAT_EQ(d._sensitivity, 2.5f); }},
        {"sensitivity 100", [](SaveData& d) { d._sensitivity = 100.0f; }, "",
         [](const SaveData& d) { EXPECT_FLOAT_EQ(d._sensitivity, 100.0f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveData::Instance = PlayedRecord();
        c.make(SaveData::Instance);
        // The odd value goes through the normal save, so the digest covers it. Editing the file
        // afterwards would end in a reset instead of testing the ranges.
        ASSERT_TRUE(Zarn_SaveLoad::SaveProgress());
        const SaveData saved = SaveData::Instance;
        LogRecorder log;
        LoadFresh();
        const auto lines = log.lines();
        // A case without an expected warning must log the success line and nothing else, which
        // also catches a needless correction of a valid value.
        ASSERT_EQ(lines.size(), c.warning.empty() ? 1u : 2u) << log.Dump();
        if (!c.warning.empty()) {
            EXPECT_EQ(lines[0].first, LogLevel::Warning);
            // rfind with position 0 can match at the very start only, so this tests for a prefix.
            // Some cases give just the beginning of their warning.
            EXPECT_EQ(lines[0].second.rfind(c.warning, 0), 0u) << lines[0].second;
        }
        EXPECT_EQ(lines.back(), std::make_pair(LogLevel::Info, "Game Load Successful --> " + Path()));
        c.check(SaveData::Instance);
        EXPECT_EQ(SaveData::Instance.players.empty(), saved.players.empty()) << "the progress is not reset";
        EXPECT_FALSE(fs::exists(Zarn_SaveLoad::GetBadFilePath())) << "a file that verifies is not kept aside";
    }
}

// The first save starts with an empty digest in memory and the second with a filled one. Equal
// files show that the old digest does not flow into the new one.
TEST_F(SaveLoadTest, TwoSavesInARowWriteIdenticalFiles) {
    const std::string first = SavePlayed();
    ASSERT_TRUE(Zarn_SaveLoad::SaveProgress());
    EXPECT_EQ(ReadFile(Path()), first);
}

TEST_F(SaveLoadTest, DigestCoversProgressButTheFileCarriesTheSettings) {
    const std::string before = SavePlayed();
    const std::string digest = SaveData::Instance.hashOfSaveData;
    // All three settings move away from the played values, so the file has to change while the
    // digest stays the same.
    SaveData::Instance._music = true;
    SaveData::Instance._sound = false;
    SaveData::Instance._sensitivity = 4.0f;
    ASSERT_TRUE(Zarn_SaveLoad::SaveProgress());
    EXPECT_EQ(SaveData::Instance.hashOfSaveData, digest);
    const std::string after = ReadFile(Path());
    EXPECT_NE(after, before);
    ordered_json j = ordered_json::parse(after);
    EXPECT_EQ(j["_music"], true);
    EXPECT_EQ(j["_sound"], false);
    EXPECT_EQ(j["_sensitivity"], 4.0);

    // One coin more is enough to change the digest, which shows that it had not simply been left
    // standing above.
    SaveData::Instance.Coins += 1;
    ASSERT_TRUE(Zarn_SaveLoad::SaveProgress());
    EXPECT_NE(SaveData::Instance.hashOfSaveData, digest);
}

// The last three arguments are accepted but have no effect: false, false and 1.0 go in, yet the
// settings stay at their defaults. The record that is hashed is equal to one built this way, so
// the hashed text carries default settings whatever the player chose.
TEST_F(SaveLoadTest, SixArgumentConstructorKeepsTheDefaultSettings) {
    const auto players = PlayedRecord().players;
    SaveData d(3, 40, players, false, false, 1.0f);
    EXPECT_EQ(d.Level, 3);
    EXPECT_EQ(d.Coins, 40);
    EXPECT_EQ(d.players, players);
    EXPECT_TRUE(d._music);
    EXPECT_TRUE(d._sound);
    EXPECT_FLOAT_EQ(d._sensitivity, 2.5f);
    EXPECT_TRUE(d.hashOfSaveData.empty());

    SaveData::Instance = PlayedRecord();
    // A leftover digest must not reach the record that is hashed, or the result would depend on
    // the previous save. The comparison below with a newly built record, whose digest is empty,
    // would fail then.
    SaveData::Instance.hashOfSaveData = "stale";
    SaveData creator = Zarn_SaveLoad::SaveObjectCreator();
    EXPECT_EQ(creator, SaveData(4, 1250, players, true, true, 2.5f));
    EXPECT_EQ(Zarn_SaveLoad::SaveObjectJSON(), Zarn_SaveLoad::ToJSON(creator));
}

// The digest is stored and compared as text, so the letter case matters as well as the bytes. The
// longest input has 56 bytes, which with SHA-256's padding no longer fits one 64-byte block and so
// exercises a second one.
TEST_F(SaveLoadTest, HashGeneratorIsLowercaseHexSha256) {
    struct Case {
        std::string text;
        std::string digest;
    };
    // Published SHA-256 test vectors.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const Case& c : cases) EXPECT_EQ(Zarn_SaveLoad::HashGenerator(c.text), c.digest) << c.text;
}

TEST_F(SaveLoadTest, FileIsPrettyPrintedUtf8InDeclarationOrder) {
    SaveData::Instance = PlayedRecord();
    SaveData::Instance.players[0].Name = "Łucznik ✓";
    ASSERT_TRUE(Zarn_SaveLoad::SaveProgress());
    const std::string text = ReadFile(Path());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text[0], '{') << "no byte-order mark, nothing before the object";
    EXPECT_NE(text.find("Łucznik ✓"), std::string::npos) << "texts are written as UTF-8, not escaped";
    EXPECT_NE(text.find("\n    \"Coins\": 1250,\n"), std::string::npos) << "one member per line, indented";
    // No comma follows the number because the sensitivity is the last member. Ending the search at
    // the line break also rules out further digits, as in 0.10000000149011612, which is how the
    // float 0.1 looks when written as a double.
    EXPECT_NE(text.find("\"_sensitivity\": 0.1\n"), std::string::npos) << "the float is written in its short form";

    ordered_json j = ordered_json::parse(text);
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"Level", "Coins", "players", "hashOfSaveData", "_music", "_sound",
                                              "_sensitivity"}));
    // The order of the members is part of the hashed text, so moving one, even without changing a
    // value, would make the digests of existing saves fail.
    std::vector<std::string> rifleKeys;
    for (auto it = j["players"][0].begin(); it != j["players"][0].end(); ++it) rifleKeys.push_back(it.key());
    EXPECT_EQ(rifleKeys, (std::vector<std::string>{"Name", "MagizeUpdation", "BulletUpdation", "ScopeUpdation",
                                                   "TextureLocked", "damage", "range", "zoom", "mazine", "Locked",
                                                   "BulletTexturelocked", "BulletTextureEquiped",
                                                   "gunTextureEquipped"}));

    LogRecorder log;
    LoadFresh();
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
    EXPECT_EQ(SaveData::Instance.players[0].Name, "Łucznik ✓");
}

// Saves already on players' devices, byte for byte. If the writer's layout (indent, number
// forms, empty arrays, no trailing newline) or the digest ever drifts, every player's
// progress would reset on the next update: these texts must load, verify and save back
// unchanged.
TEST_F(SaveLoadTest, KnownSaveTextsRoundTripByteForByte) {
    SaveData played = PlayedRecord();
    played.players[0].Name = "Łucznik ✓";
    // Leaves one list inside a rifle empty, so that the short form [] is covered at this depth
    // too, not just for the list of rifles.
    played.players[1].TextureLocked.clear();
    struct Case {
        const char* what;
        SaveData record;
        std::string text;
    };
    // The raw strings begin directly with the opening brace and end with the closing one, so the
    // texts hold no line break before or after the object. They stand for files that exist
    // already: when this test fails, the writer has drifted, and replacing the texts would hide
    // that.
    const Case cases[] = {
        {"first run", SaveData(), R"({
    "Level": 1,
    "Coins": 0,
    "players": [],
    "hashOfSaveData": "59827b4e4081955a4afcee4adfa1c2720d33e3edff0d89167f529bc82f7512fc",
    "_music": true,
    "_sound": true,
    "_sensitivity": 2.5
})"},
        {"after some play", played, R"({
    "Level": 4,
    "Coins": 1250,
    "players": [
        {
            "Name": "Łucznik ✓",
            "MagizeUpdation": 2,
            "BulletUpdation": 1,
            "ScopeUpdation": 3,
            "TextureLocked": [
                false,
                true,
                true
            ],
            "damage": 40,
            "range": 55,
            "zoom": 12,
            "mazine": 5,
            "Locked": false,
            "BulletTexturelocked": [
                false,
                true
            ],
            "BulletTextureEquiped": 1,
            "gunTextureEquipped": 0
        },
        {
            "Name": "Dragunov",
            "MagizeUpdation": 2,
            "BulletUpdation": 1,
            "ScopeUpdation": 3,
            "TextureLocked": [],
            "damage": 40,
            "range": 55,
            "zoom": 12,
            "mazine": 5,
            "Locked": true,
            "BulletTexturelocked": [
                false,
                true
            ],
            "BulletTextureEquiped": 1,
            "gunTextureEquipped": 0
        }
    ],
    "hashOfSaveData": "1281291004a20842eb5ac5225b89ef09179c4028cd6f6e4d75922fdfea7d006a",
    "_music": false,
    "_sound": true,
    "_sensitivity": 0.1
})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Path(), c.text);
        LogRecorder log;
        LoadFresh();
        EXPECT_EQ(log.Count(LogLevel::Warning), 0) << log.Dump();
        SaveData expected = c.record;
        // The records in the table have no digest, so the loaded one is copied over before
        // comparing. It is not left unchecked: a wrong digest would have brought a warning, and
        // the text saved below must contain the same one.
        expected.hashOfSaveData = SaveData::Instance.hashOfSaveData;
        EXPECT_EQ(SaveData::Instance, expected);
        ASSERT_TRUE(Zarn_SaveLoad::SaveProgress());
        EXPECT_EQ(ReadFile(Path()), c.text);
        EXPECT_EQ(Zarn_SaveLoad::ToJSON(SaveData::Instance), c.text);
    }
}

TEST_F(SaveLoadTest, SensitivityIsWrittenInTheFloatsShortestForm) {
    struct Case {
        float value;
        const char* written;
    };
    // The short form depends on formatting as float: 0.1f + 0.2f gives 0.3 here, where a sum of
    // doubles would give 0.30000000000000004. 16777217 is 2^24 + 1, which a float cannot hold, so
    // it is already 16777216 before it is written. Whole numbers keep their ".0".
    const Case cases[] = {
        {4.0f, "4.0"},         {0.3f, "0.3"},          {0.1f + 0.2f, "0.3"},
        {1e-5f, "1e-05"},      {123456.7f, "123456.7"}, {1e20f, "1e+20"},
        {-2.5f, "-2.5"},       {0.0f, "0.0"},          {3.4028235e38f, "3.4028235e+38"},
        {1.17549435e-38f, "1.1754944e-38"}, {16777217.0f, "16777216.0"},
    };
    for (const Case& c : cases) {
        SaveData d;
        d._sensitivity = c.value;
        // Searching from the member's name to the closing brace pins the whole number. A search
        // for 0.3 alone would also accept 0.30000001.
        EXPECT_NE(Zarn_SaveLoad::ToJSON(d).find(std::string("\"_sensitivity\": ") + c.written + "\n}"),
                  std::string::npos)
            << c.written;
    }
}

TEST_F(SaveLoadTest, DeleteProgressRemovesOnlyTheFile) {
    SavePlayed();
    // A neighbour in the same folder, to show that the deletion goes by the file's name and does
    // not clear the folder.
    WriteFile(DataFile("prefs.json"), "{}");
    Zarn_SaveLoad::DeleteProgress();
    EXPECT_FALSE(fs::exists(Path()));
    EXPECT_TRUE(fs::exists(DataFile("prefs.json")));
    LogRecorder log;
    Zarn_SaveLoad::DeleteProgress();  // nothing to delete: quietly nothing
    EXPECT_TRUE(log.lines().empty());
}

// A file layer that fails at one chosen call, like a full disk or a read-only folder.
class FaultyLayer : public FileLayer {
public:
    // The points follow the steps of one atomic save in order: create the temporary file, write
    // it, flush it, rename it over the old file. WriteAfterPart fails once some of the data is
    // already on disk.
    enum class Point { CreateTemp, Write, WriteAfterPart, Flush, Rename };
    explicit FaultyLayer(Point p) : point_(p) {}
    int Open(const char* path, int flags, unsigned mode) override {
        // Fails just for names ending in .tmp, so opening other files, such as the save itself,
        // still works.
        if (point_ == Point::CreateTemp && std::string(path).ends_with(".tmp")) return Fail(EROFS);
        return FileLayer::Open(path, flags, mode);
    }
    long Write(int fd, const void* data, unsigned long size) override {
        if (point_ == Point::Write) return Fail(ENOSPC);
        // The first call writes half and reports that count, as a system may do on a nearly full
        // disk, and the writer has to come back for the rest. For 1000 bytes, 500 are written and
        // the next call fails with ENOSPC, leaving a temporary file that is incomplete but not
        // empty.
        if (point_ == Point::WriteAfterPart) {
            if (wrotePart_) return Fail(ENOSPC);
            wrotePart_ = true;
            return FileLayer::Write(fd, data, size / 2);
        }
        return FileLayer::Write(fd, data, size);
    }
    int Fsync(int fd) override { return point_ == Point::Flush ? Fail(EIO) : FileLayer::Fsync(fd); }
    int Rename(const char* from, const char* to) override {
        return point_ == Point::Rename ? Fail(EXDEV) : FileLayer::Rename(from, to);
    }

private:
    // Reports failure as the system calls do, with -1 as the result and the reason in errno.
    static int Fail(int err) {
        errno = err;
        return -1;
    }
    Point point_;
    // Is not set back, so one layer object serves one save. The test builds a new layer for each
    // point.
    bool wrotePart_ = false;
};

TEST_F(SaveLoadTest, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    using P = FaultyLayer::Point;
    const P points[] = {P::CreateTemp, P::Write, P::WriteAfterPart, P::Flush, P::Rename};
    const std::string good = SavePlayed();
    for (P point : points) {
        SCOPED_TRACE(int(point));
        FaultyLayer layer(point);
        LayerScope scope(&layer);
        // Changes the record so that a save which got through in spite of the fault would leave
        // different bytes from the good ones.
        SaveData::Instance.Coins = 99999;
        LogRecorder log;
        EXPECT_FALSE(Zarn_SaveLoad::SaveProgress());
        EXPECT_EQ(log.Count(LogLevel::Error, "Saving progress failed, the previous save file is kept: "), 1);
        EXPECT_EQ(ReadFile(Path()), good) << "the last good save must stay byte-identical";
        EXPECT_TRUE(AtomicFile::TemporaryFilesOf(Path()).empty());
    }
    // Lists the whole folder, because a leftover under a name that TemporaryFilesOf does not
    // recognise would escape the check above.
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(dir_)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"SavedGame.json"});
}

// Dies the way a process killed by a crash or a power cut would: at once, cleaning nothing.
class CrashAtRename : public FileLayer {
public:
    // _Exit ends the process without running destructors or exit handlers, so no cleanup in the
    // writer gets a chance. The code 3 lets the test tell this end from an ordinary exit or
    // another crash.
    int Rename(const char*, const char*) override { std::_Exit(3); }
};

TEST_F(SaveLoadTest, CrashBetweenTemporaryWriteAndRenameKeepsTheLastGoodSave) {
    const std::string good = SavePlayed();
    GTEST_FLAG_SET(death_test_style, "fast");  // the child must share this test's data folder
    // The block runs in a child process. Its layer and its changed record vanish with the child,
    // so no LayerScope is needed, and what this process sees of the crash is the files left in the
    // folder.
    EXPECT_EXIT(
        {
            CrashAtRename crash;
            AtomicFile::SetLayer(&crash);
            SaveData::Instance.Coins = 5;
            SaveData::Instance.Level = 20;
            Zarn_SaveLoad::SaveProgress();
        },
        ::testing::ExitedWithCode(3), "");
    // The rename is the step that replaces the old save. As the child ended there, level 20 and 5
    // coins exist in the temporary file at most.
    EXPECT_EQ(ReadFile(Path()), good);
    EXPECT_EQ(AtomicFile::TemporaryFilesOf(Path()).size(), 1u) << "the crash happened after the temporary write";

    // The next start clears the leftover away and reads the last good save.
    LogRecorder log;
    LoadFresh();
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
    EXPECT_EQ(SaveData::Instance.Coins, 1250);
    EXPECT_EQ(SaveData::Instance.Level, 4);
    EXPECT_TRUE(AtomicFile::TemporaryFilesOf(Path()).empty());

    // A save and a load after the recovery show that the leftover neither blocks the next
    // temporary file nor comes back as progress.
    SaveData::Instance.Coins = 1300;
    ASSERT_TRUE(Zarn_SaveLoad::SaveProgress());
    EXPECT_TRUE(AtomicFile::TemporaryFilesOf(Path()).empty());
    LoadFresh();
    EXPECT_EQ(SaveData::Instance.Coins, 1300);
}

}  // namespace
