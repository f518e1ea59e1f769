#include "core/Zarn_SaveLoad.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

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
constexpr std::uintmax_t kMaxFileBytes = 8u << 20;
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

// Reads with the C library: a folder or a device under the file's name is reported, never
// thrown at the game as a stream failure.
std::optional<std::string> ReadWholeFile(const std::string& path, std::string& error) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() != fs::file_type::regular) {
        error = status.type() == fs::file_type::directory   ? "it is a folder, not a file"
                : status.type() == fs::file_type::not_found ? "it links to nothing"
                                                            : "not a regular file";
        return std::nullopt;
    }
    auto size = fs::file_size(path, ec);
    if (!ec && size > kMaxFileBytes) {
        error = "the file is too large (" + std::to_string(size) + " bytes)";
        return std::nullopt;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open the file";
        return std::nullopt;
    }
    std::string text;
    char buf[16384];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() <= kMaxFileBytes) text.append(buf, n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        error = "cannot read the file";
        return std::nullopt;
    }
    if (text.size() > kMaxFileBytes) {
        error = "the file is too large";
        return std::nullopt;
    }
    return text;
}

// Nothing of the player's is thrown away unseen: the unusable file moves aside first.
void KeepBadFile(const std::string& path, const std::string& reason) {
    const std::string bad = Zarn_SaveLoad::GetBadFilePath();
    std::error_code ec;
    fs::rename(path, bad, ec);
    if (ec) {
        ec.clear();
        fs::copy_file(path, bad, fs::copy_options::overwrite_existing, ec);
    }
    if (ec)
        Debug::LogError("Unreadable save file " + path + " (" + reason + ") could not be kept as " + bad + ": " +
                        ec.message());
    else
        Debug::LogWarning("Unreadable save file (" + reason + ") kept as " + bad);
}

// The digest covers the progress only: the six-argument constructor drops the settings.
SaveData ProgressOnly(const SaveData& s) {
    return SaveData(s.Level, s.Coins, s.players, s._music, s._sound, s._sensitivity);
}

void ResetProgress() {
    SaveData::Instance = SaveData();
    Zarn_SaveLoad::DeleteProgress();
    Zarn_SaveLoad::SaveProgress();
    Debug::LogWarning("Save file modification detected, Resetting your progress !");
}

}  // namespace

std::string Zarn_SaveLoad::GetSavePath() { return (fs::path(Application::persistentDataPath()) / kFileName).string(); }

std::string Zarn_SaveLoad::GetBadFilePath() { return GetSavePath() + ".bad"; }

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
        Debug::LogError("Saving progress failed, the previous save file is kept: " + error);
        return false;
    }
    return true;
}

void Zarn_SaveLoad::LoadProgress() {
    const std::string path = GetSavePath();
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    // "Not found" also comes with an error code; any other error means the file is there
    // but cannot be looked at, which is handled like an unreadable file.
    if (status.type() == fs::file_type::not_found) {
        Debug::Log("New Game Creation Successful --> " + path);
        SaveProgress();
        return;
    }
    std::string error;
    std::optional<std::string> text;
    if (status.type() == fs::file_type::none || status.type() == fs::file_type::unknown)
        error = ec ? ec.message() : "the file cannot be examined";
    else
        text = ReadWholeFile(path, error);
    SaveData loaded = SaveData::Instance;
    if (!text || !FromJSON(*text, loaded, &error)) {
        KeepBadFile(path, error);
        ResetProgress();
    } else {
        const std::string expected = HashGenerator(ToJSON(ProgressOnly(loaded)));
        if (expected != loaded.hashOfSaveData) {
            ResetProgress();
        } else {
            SaveData::Instance = std::move(loaded);
        }
    }
    Debug::Log("Game Load Successful --> " + path);
}

void Zarn_SaveLoad::DeleteProgress() {
    std::error_code ec;
    fs::remove(GetSavePath(), ec);
    if (ec) Debug::LogError("Could not delete the save file " + GetSavePath() + ": " + ec.message());
}
