#include "core/Zarn_SaveLoad.h"

#include <climits>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/GameManager.h"
#include "core/SaveData.h"
#include "platform/Application.h"
#include "platform/Debug.h"
#include "platform/Digest.h"
#include "platform/Files.h"
#include "platform/Json.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFileName = "SavedGame.json";
constexpr int kIndent = 4;
// Far above any real save (a few kilobytes); a bigger file is not ours and is not read.
constexpr std::size_t kMaxFileBytes = kMaxDataFileBytes;
// The save file nests four levels deep; anything past this is garbage.
constexpr int kMaxDepth = 32;

JsonValue BoolArray(const std::vector<bool>& v) {
    JsonValue a = JsonValue::Array();
    for (bool b : v) a.Push(b);
    return a;
}

JsonValue PlayerToJSON(const PlayerSaveableAttributes& p) {
    JsonValue j = JsonValue::Object();
    j.Set("Name", p.Name);
    j.Set("MagizeUpdation", p.MagizeUpdation);
    j.Set("BulletUpdation", p.BulletUpdation);
    j.Set("ScopeUpdation", p.ScopeUpdation);
    j.Set("TextureLocked", BoolArray(p.TextureLocked));
    j.Set("damage", p.damage);
    j.Set("range", p.range);
    j.Set("zoom", p.zoom);
    j.Set("mazine", p.mazine);
    j.Set("Locked", p.Locked);
    j.Set("BulletTexturelocked", BoolArray(p.BulletTexturelocked));
    j.Set("BulletTextureEquiped", p.BulletTextureEquiped);
    j.Set("gunTextureEquipped", p.gunTextureEquipped);
    return j;
}

// Strict readers for the progress: a member of the wrong JSON type makes the whole file
// unusable, the same as a broken digest. Each reader leaves the target alone when the
// member is absent.
struct Reader {
    std::string error;

    bool Fail(const std::string& where, const char* expected) {
        error = "member \"" + where + "\" is not " + expected;
        return false;
    }
    bool Check(JsonRead r, const std::string& where, const char* expected, const char* inRange = nullptr) {
        if (r == JsonRead::Ok || r == JsonRead::Missing) return true;
        return Fail(where, r == JsonRead::OutOfRange && inRange ? inRange : expected);
    }
    bool Int(const JsonValue& obj, const char* key, int& out, const std::string& where) {
        return Check(obj.ReadInt(key, out), where + key, "an integer", "an integer in range");
    }
    bool Bool(const JsonValue& obj, const char* key, bool& out, const std::string& where) {
        return Check(obj.ReadBool(key, out), where + key, "true or false");
    }
    bool String(const JsonValue& obj, const char* key, std::string& out, const std::string& where) {
        return Check(obj.ReadString(key, out), where + key, "a text");
    }
    bool BoolArray(const JsonValue& obj, const char* key, std::vector<bool>& out, const std::string& where) {
        const JsonValue* list = obj.Find(key);
        if (!list) return true;
        if (!list->isArray()) return Fail(where + key, "an array of true/false");
        std::vector<bool> values;
        for (const JsonValue& e : list->items()) {
            bool b = false;
            if (e.AsBool(b) != JsonRead::Ok) return Fail(where + key, "an array of true/false");
            values.push_back(b);
        }
        out = std::move(values);
        return true;
    }
    bool Player(const JsonValue& j, PlayerSaveableAttributes& p, const std::string& where) {
        if (!j.isObject()) return Fail(where.substr(0, where.size() - 1), "an object");
        return String(j, "Name", p.Name, where) && Int(j, "MagizeUpdation", p.MagizeUpdation, where) &&
               Int(j, "BulletUpdation", p.BulletUpdation, where) && Int(j, "ScopeUpdation", p.ScopeUpdation, where) &&
               BoolArray(j, "TextureLocked", p.TextureLocked, where) && Int(j, "damage", p.damage, where) &&
               Int(j, "range", p.range, where) && Int(j, "zoom", p.zoom, where) && Int(j, "mazine", p.mazine, where) &&
               Bool(j, "Locked", p.Locked, where) && BoolArray(j, "BulletTexturelocked", p.BulletTexturelocked, where) &&
               Int(j, "BulletTextureEquiped", p.BulletTextureEquiped, where) &&
               Int(j, "gunTextureEquipped", p.gunTextureEquipped, where);
    }
    bool Players(const JsonValue& obj, std::vector<PlayerSaveableAttributes>& out) {
        const JsonValue* list = obj.Find("players");
        if (!list) return true;
        if (!list->isArray()) return Fail("players", "an array");
        std::vector<PlayerSaveableAttributes> records;
        for (size_t i = 0; i < list->size(); ++i) {
            PlayerSaveableAttributes p;  // members missing from an entry keep the record's defaults
            if (!Player(*list->At(i), p, "players[" + std::to_string(i) + "].")) return false;
            records.push_back(std::move(p));
        }
        out = std::move(records);
        return true;
    }
};

std::string SettingText(bool v) { return v ? "true" : "false"; }
std::string SettingText(float v) { return JsonValue(v).Dump(); }

// The settings are not under the digest, so a hand-edited setting of the wrong type costs
// only that setting: it falls back to its default and the progress stays.
template <class T>
void ReadSetting(const JsonValue& obj, const char* key, T& out, T fallback,
                 JsonRead (JsonValue::*read)(std::string_view, T&) const, const char* expected) {
    JsonRead r = (obj.*read)(key, out);
    if (r == JsonRead::Ok || r == JsonRead::Missing) return;
    out = fallback;
    Debug::LogWarning(std::string("Save file setting \"") + key + "\" is not " + expected + ", using its default " +
                      SettingText(fallback));
}

// The save file's possible faults, each with its own words: a file the system will not let
// us read is not a file someone edited.
enum class Fault {
    CannotRead,   // there is a file, but opening or reading it fails (permission, I/O error)
    Unusable,     // not a save file: not a regular file, too large, not JSON, wrong member types
    DigestFails,  // a save file whose progress does not match its digest
};

std::string Describe(Fault fault, const std::string& path, const std::string& reason) {
    switch (fault) {
        case Fault::CannotRead: return "Save file " + path + " cannot be read (" + reason + ")";
        case Fault::Unusable: return "Unreadable save file " + path + " (" + reason + ")";
        case Fault::DigestFails: break;
    }
    return "Save file " + path + " (its digest does not match)";
}

// Nothing of the player's is thrown away unseen: the file moves aside before the reset, and
// earlier kept copies move back rather than being written over. False when it could not be
// moved; it is then left exactly as it is.
bool SetAside(const std::string& path, Fault fault, const std::string& reason) {
    std::string kept, error;
    if (!Files::KeepAside(path, &kept, &error)) {
        Debug::LogError(Describe(fault, path, reason) + " could not be kept as " + Zarn_SaveLoad::GetBadFilePath() +
                        ": " + error + "; it is left as it is and the game runs on the defaults");
        return false;
    }
    switch (fault) {
        case Fault::CannotRead:
            Debug::LogError(Describe(fault, path, reason) + "; it is kept as " + kept +
                            " and the game starts from the defaults");
            break;
        case Fault::Unusable: Debug::LogWarning("Unreadable save file (" + reason + ") kept as " + kept); break;
        case Fault::DigestFails: Debug::LogWarning("Save file that failed its digest check kept as " + kept); break;
    }
    return true;
}

// The digest covers the progress only: the six-argument constructor drops the settings.
SaveData ProgressOnly(const SaveData& s) {
    return SaveData(s.Level, s.Coins, s.players, s._music, s._sound, s._sensitivity);
}

// Back to the defaults. A new file is written only where the old one was moved aside: a file
// that could not be kept is not written over.
void ResetProgress(bool keptAside, Fault fault) {
    SaveData::Instance = SaveData();
    if (keptAside) {
        Zarn_SaveLoad::DeleteProgress();
        Zarn_SaveLoad::SaveProgress();
    }
    if (fault != Fault::CannotRead) Debug::LogWarning("Save file modification detected, Resetting your progress !");
}

constexpr int kMaxRifles = 64;                  // the catalogue holds a handful
constexpr std::size_t kMaxRifleNameBytes = 256;  // a catalogue name, not a text file
constexpr int kMaxUpgradeLevel = 1000;          // a few levels are bought per rifle
constexpr int kMaxSkinIndex = 1000;             // a few skins per rifle
constexpr float kMinSensitivity = 0.01f;
constexpr float kMaxSensitivity = 100.0f;

void WarnValue(const std::string& member, const std::string& was, const std::string& now) {
    Debug::LogWarning("Save file value \"" + member + "\" is " + was + ", using " + now);
}

void ClampInt(int& value, int low, int high, const std::string& member) {
    if (value >= low && value <= high) return;
    const int was = value;
    value = value < low ? low : high;
    WarnValue(member, std::to_string(was), std::to_string(value));
}

// An equipped skin index: negative means none, so anything below -1 or absurdly high is none.
void CheckSkinIndex(int& value, const std::string& member) {
    if (value >= -1 && value <= kMaxSkinIndex) return;
    const int was = value;
    value = -1;
    WarnValue(member, std::to_string(was), "-1 (none)");
}

void CheckRifle(PlayerSaveableAttributes& p, const std::string& where) {
    if (p.Name.size() > kMaxRifleNameBytes) {
        std::size_t cut = kMaxRifleNameBytes;
        while (cut > 0 && (static_cast<unsigned char>(p.Name[cut]) & 0xC0) == 0x80) --cut;  // whole characters
        Debug::LogWarning("Save file value \"" + where + "Name\" is " + std::to_string(p.Name.size()) +
                          " bytes long, more than " + std::to_string(kMaxRifleNameBytes) + "; it is cut short");
        p.Name.resize(cut);
    }
    ClampInt(p.MagizeUpdation, 0, kMaxUpgradeLevel, where + "MagizeUpdation");
    ClampInt(p.BulletUpdation, 0, kMaxUpgradeLevel, where + "BulletUpdation");
    ClampInt(p.ScopeUpdation, 0, kMaxUpgradeLevel, where + "ScopeUpdation");
    CheckSkinIndex(p.BulletTextureEquiped, where + "BulletTextureEquiped");
    CheckSkinIndex(p.gunTextureEquipped, where + "gunTextureEquipped");
    // The bounds above are only what the record itself can tell. The gun catalogue, when it
    // copies a record in, also holds upgrade levels to its price tables and skin indices to its
    // own skins (records are matched to rifles by position).
}

// A file whose digest holds was still written by someone: every value that later code counts
// with or indexes by is brought into range first, each with a warning naming it.
void CheckLoadedValues(SaveData& d) {
    // Winning the last level raises Level one past the count.
    const int levels = GameManager::totalLevelsCount;
    ClampInt(d.Level, 1, levels < 1 ? 1 : levels == INT_MAX ? INT_MAX : levels + 1, "Level");
    ClampInt(d.Coins, 0, INT_MAX, "Coins");
    if ((int)d.players.size() > kMaxRifles) {
        Debug::LogWarning("Save file member \"players\" holds " + std::to_string(d.players.size()) +
                          " rifles, more than " + std::to_string(kMaxRifles) + "; the rest are dropped");
        d.players.resize(kMaxRifles);
    }
    for (std::size_t i = 0; i < d.players.size(); ++i) CheckRifle(d.players[i], "players[" + std::to_string(i) + "].");
    if (!(d._sensitivity >= kMinSensitivity && d._sensitivity <= kMaxSensitivity)) {
        const SaveData defaults;
        Debug::LogWarning("Save file setting \"_sensitivity\" is " + SettingText(d._sensitivity) + ", not between " +
                          SettingText(kMinSensitivity) + " and " + SettingText(kMaxSensitivity) +
                          ", using its default " + SettingText(defaults._sensitivity));
        d._sensitivity = defaults._sensitivity;
    }
}

}  // namespace

std::string Zarn_SaveLoad::GetSavePath() { return (fs::path(Application::persistentDataPath()) / kFileName).string(); }

std::string Zarn_SaveLoad::GetBadFilePath() { return Files::KeptCopyPath(GetSavePath(), 0); }

SaveData Zarn_SaveLoad::SaveObjectCreator() { return ProgressOnly(SaveData::Instance); }

std::string Zarn_SaveLoad::SaveObjectJSON() { return ToJSON(SaveObjectCreator()); }

std::string Zarn_SaveLoad::HashGenerator(const std::string& saveContent) {
    std::string digest = Digest::Sha256Hex(saveContent);
    // Without a digest every load would reset the player; make the cause loud.
    if (digest.empty()) Debug::LogError("SHA-256 digest failed in the crypto library");
    return digest;
}

std::string Zarn_SaveLoad::ToJSON(const SaveData& d) {
    JsonValue j = JsonValue::Object();
    j.Set("Level", d.Level);
    j.Set("Coins", d.Coins);
    JsonValue players = JsonValue::Array();
    for (const auto& p : d.players) players.Push(PlayerToJSON(p));
    j.Set("players", std::move(players));
    j.Set("hashOfSaveData", d.hashOfSaveData);
    j.Set("_music", d._music);
    j.Set("_sound", d._sound);
    j.Set("_sensitivity", d._sensitivity);
    return j.Dump(kIndent);
}

bool Zarn_SaveLoad::FromJSON(const std::string& text, SaveData& data, std::string* error) {
    std::string parseError;
    std::optional<JsonValue> doc = JsonValue::Parse(text, &parseError, kMaxDepth);
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!doc) return fail("not valid JSON (" + parseError + ")");
    if (!doc->isObject()) return fail("not a JSON object");
    const JsonValue& j = *doc;
    SaveData result = data;
    Reader r;
    bool ok = r.Int(j, "Level", result.Level, "") && r.Int(j, "Coins", result.Coins, "") &&
              r.Players(j, result.players) && r.String(j, "hashOfSaveData", result.hashOfSaveData, "");
    if (!ok) return fail(r.error);
    const SaveData defaults;
    ReadSetting(j, "_music", result._music, defaults._music, &JsonValue::ReadBool, "true or false");
    ReadSetting(j, "_sound", result._sound, defaults._sound, &JsonValue::ReadBool, "true or false");
    ReadSetting(j, "_sensitivity", result._sensitivity, defaults._sensitivity, &JsonValue::ReadFloat,
                "a number in the float range");
    data = std::move(result);
    return true;
}

bool Zarn_SaveLoad::SaveProgress() {
    SaveData& s = SaveData::Instance;
    s.hashOfSaveData = HashGenerator(SaveObjectJSON());
    const std::string path = GetSavePath();
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::string error;
    if (!AtomicFile::Write(path, ToJSON(s), &error)) {
        // The writer leaves what was there untouched; only say a save file is kept if there is one.
        const bool hadFile = fs::is_regular_file(path, ec);
        Debug::LogError(std::string("Saving progress failed") + (hadFile ? ", the previous save file is kept" : "") +
                        ": " + error);
        return false;
    }
    return true;
}

void Zarn_SaveLoad::LoadProgress() {
    const std::string path = GetSavePath();
    // Leftovers of a save that was killed half way; the save file itself is whole either way.
    AtomicFile::RemoveStaleTemporaries(path);
    const FileText file = Files::ReadRegular(path, kMaxFileBytes);
    if (file.status == FileRead::Missing) {
        Debug::Log("New Game Creation Successful --> " + path);
        SaveProgress();
        return;
    }
    SaveData loaded = SaveData::Instance;
    std::string error = file.reason;
    if (file.status == FileRead::Unreadable) {
        ResetProgress(SetAside(path, Fault::CannotRead, error), Fault::CannotRead);
    } else if (!file.ok() || !FromJSON(file.text, loaded, &error)) {
        ResetProgress(SetAside(path, Fault::Unusable, error), Fault::Unusable);
    } else if (HashGenerator(ToJSON(ProgressOnly(loaded))) != loaded.hashOfSaveData) {
        ResetProgress(SetAside(path, Fault::DigestFails, "digest mismatch"), Fault::DigestFails);
    } else {
        CheckLoadedValues(loaded);
        SaveData::Instance = std::move(loaded);
    }
    Debug::Log("Game Load Successful --> " + path);
}

void Zarn_SaveLoad::DeleteProgress() {
    std::error_code ec;
    fs::remove(GetSavePath(), ec);
    if (ec) Debug::LogError("Could not delete the save file " + GetSavePath() + ": " + ec.message());
}
