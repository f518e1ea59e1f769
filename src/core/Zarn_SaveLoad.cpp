#include "core/Zarn_SaveLoad.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/Files.h"
#include "core/SaveData.h"
#include "platform/Application.h"
#include "platform/Debug.h"

namespace fs = std::filesystem;
using ordered_json = nlohmann::ordered_json;

namespace {

constexpr const char* kFileName = "SavedGame.json";
constexpr int kIndent = 4;
// Far above any real save (a few kilobytes); a bigger file is not ours and is not read.
constexpr std::uintmax_t kMaxFileBytes = 8u << 20;
// The save file nests three levels deep; anything past this is garbage, and rejecting it
// before parsing keeps a hostile file from exhausting the parser.
constexpr int kMaxDepth = 32;

int NestingDepth(const std::string& text) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
        else if (c == ']' || c == '}') --depth;
    }
    return deepest;
}

// A float goes out as the shortest decimal that reads back as the same float ("2.5",
// "0.1"), not as the widened double ("0.10000000149011612"): the file stays readable and
// the digest text does not depend on float-to-double noise.
ordered_json FloatValue(float v) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    *res.ptr = '\0';
    return ordered_json(std::strtod(buf, nullptr));
}

ordered_json BoolArray(const std::vector<bool>& v) {
    ordered_json a = ordered_json::array();
    for (bool b : v) a.push_back(b);
    return a;
}

ordered_json PlayerToJSON(const PlayerSaveableAttributes& p) {
    ordered_json j = ordered_json::object();
    j["Name"] = p.Name;
    j["MagizeUpdation"] = p.MagizeUpdation;
    j["BulletUpdation"] = p.BulletUpdation;
    j["ScopeUpdation"] = p.ScopeUpdation;
    j["TextureLocked"] = BoolArray(p.TextureLocked);
    j["damage"] = p.damage;
    j["range"] = p.range;
    j["zoom"] = p.zoom;
    j["mazine"] = p.mazine;
    j["Locked"] = p.Locked;
    j["BulletTexturelocked"] = BoolArray(p.BulletTexturelocked);
    j["BulletTextureEquiped"] = p.BulletTextureEquiped;
    j["gunTextureEquipped"] = p.gunTextureEquipped;
    return j;
}

// Strict readers: a member of the wrong JSON type makes the whole file unusable, the same
// as a broken digest. Each reader leaves the target alone when the member is absent.
struct Reader {
    std::string error;

    bool Fail(const std::string& where, const char* expected) {
        error = "member \"" + where + "\" is not " + expected;
        return false;
    }
    bool Int(const ordered_json& obj, const char* key, int& out, const std::string& where) {
        auto it = obj.find(key);
        if (it == obj.end()) return true;
        if (it->is_number_unsigned()) {
            auto v = it->get<uint64_t>();
            if (v > (uint64_t)INT_MAX) return Fail(where + key, "an integer in range");
            out = (int)v;
            return true;
        }
        if (it->is_number_integer()) {
            auto v = it->get<int64_t>();
            if (v < INT_MIN || v > INT_MAX) return Fail(where + key, "an integer in range");
            out = (int)v;
            return true;
        }
        return Fail(where + key, "an integer");
    }
    bool Float(const ordered_json& obj, const char* key, float& out, const std::string& where) {
        auto it = obj.find(key);
        if (it == obj.end()) return true;
        if (!it->is_number()) return Fail(where + key, "a number");
        double v = it->get<double>();
        if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) return Fail(where + key, "a number in range");
        out = (float)v;
        return true;
    }
    bool Bool(const ordered_json& obj, const char* key, bool& out, const std::string& where) {
        auto it = obj.find(key);
        if (it == obj.end()) return true;
        if (!it->is_boolean()) return Fail(where + key, "true or false");
        out = it->get<bool>();
        return true;
    }
    bool String(const ordered_json& obj, const char* key, std::string& out, const std::string& where) {
        auto it = obj.find(key);
        if (it == obj.end()) return true;
        if (!it->is_string()) return Fail(where + key, "a text");
        out = it->get<std::string>();
        return true;
    }
    bool BoolArray(const ordered_json& obj, const char* key, std::vector<bool>& out, const std::string& where) {
        auto it = obj.find(key);
        if (it == obj.end()) return true;
        if (!it->is_array()) return Fail(where + key, "an array of true/false");
        std::vector<bool> values;
        for (const auto& e : *it) {
            if (!e.is_boolean()) return Fail(where + key, "an array of true/false");
            values.push_back(e.get<bool>());
        }
        out = std::move(values);
        return true;
    }
    bool Player(const ordered_json& j, PlayerSaveableAttributes& p, const std::string& where) {
        if (!j.is_object()) return Fail(where.substr(0, where.size() - 1), "an object");
        return String(j, "Name", p.Name, where) && Int(j, "MagizeUpdation", p.MagizeUpdation, where) &&
               Int(j, "BulletUpdation", p.BulletUpdation, where) && Int(j, "ScopeUpdation", p.ScopeUpdation, where) &&
               BoolArray(j, "TextureLocked", p.TextureLocked, where) && Int(j, "damage", p.damage, where) &&
               Int(j, "range", p.range, where) && Int(j, "zoom", p.zoom, where) && Int(j, "mazine", p.mazine, where) &&
               Bool(j, "Locked", p.Locked, where) && BoolArray(j, "BulletTexturelocked", p.BulletTexturelocked, where) &&
               Int(j, "BulletTextureEquiped", p.BulletTextureEquiped, where) &&
               Int(j, "gunTextureEquipped", p.gunTextureEquipped, where);
    }
    bool Players(const ordered_json& obj, std::vector<PlayerSaveableAttributes>& out) {
        auto it = obj.find("players");
        if (it == obj.end()) return true;
        if (!it->is_array()) return Fail("players", "an array");
        std::vector<PlayerSaveableAttributes> list;
        for (size_t i = 0; i < it->size(); ++i) {
            PlayerSaveableAttributes p;  // members missing from an entry keep the record's defaults
            if (!Player((*it)[i], p, "players[" + std::to_string(i) + "].")) return false;
            list.push_back(std::move(p));
        }
        out = std::move(list);
        return true;
    }
};

std::optional<std::string> ReadWholeFile(const std::string& path, std::string& error) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (!ec && size > kMaxFileBytes) {
        error = "the file is too large (" + std::to_string(size) + " bytes)";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open the file";
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read the file";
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
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(saveContent.data(), saveContent.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        // Without a digest every load would reset the player; make the cause loud.
        Debug::LogError("SHA-256 digest failed in the crypto library");
        return {};
    }
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 0xF]);
    }
    return out;
}

std::string Zarn_SaveLoad::ToJSON(const SaveData& d) {
    ordered_json j = ordered_json::object();
    j["Level"] = d.Level;
    j["Coins"] = d.Coins;
    ordered_json players = ordered_json::array();
    for (const auto& p : d.players) players.push_back(PlayerToJSON(p));
    j["players"] = std::move(players);
    j["hashOfSaveData"] = d.hashOfSaveData;
    j["_music"] = d._music;
    j["_sound"] = d._sound;
    j["_sensitivity"] = FloatValue(d._sensitivity);
    // Texts are written as the UTF-8 they hold; an invalid byte becomes U+FFFD rather than
    // an exception half way through a save.
    return j.dump(kIndent, ' ', false, ordered_json::error_handler_t::replace);
}

bool Zarn_SaveLoad::FromJSON(const std::string& text, SaveData& data, std::string* error) {
    if (NestingDepth(text) > kMaxDepth) {
        if (error) *error = "nested too deeply";
        return false;
    }
    ordered_json j = ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (j.is_discarded()) return fail("not valid JSON");
    if (!j.is_object()) return fail("not a JSON object");
    SaveData result = data;
    Reader r;
    bool ok = r.Int(j, "Level", result.Level, "") && r.Int(j, "Coins", result.Coins, "") &&
              r.Players(j, result.players) && r.String(j, "hashOfSaveData", result.hashOfSaveData, "") &&
              r.Bool(j, "_music", result._music, "") && r.Bool(j, "_sound", result._sound, "") &&
              r.Float(j, "_sensitivity", result._sensitivity, "");
    if (!ok) return fail(r.error);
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
