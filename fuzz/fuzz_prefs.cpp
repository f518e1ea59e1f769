// The preferences file "prefs.json" as the game meets it: the bytes are the file in the data
// folder, and every key in it is read with each getter the game has (a key may be read as any
// type: a hand edit can change one). Then a change is saved and the store read again from disk:
// every key must read back exactly as before.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzHarness.h"
#include "core/PrefsKeys.h"
#include "engine/core/Json.h"
#include "platform/Prefs.h"

namespace {
struct Reading {
    bool has;
    int i;
    float f;
    std::string s;
    bool operator==(const Reading& o) const {
        return has == o.has && i == o.i && std::memcmp(&f, &o.f, sizeof f) == 0 && s == o.s;
    }
};

Reading Read(const std::string& key) {
    Reading r{Prefs::HasKey(key), Prefs::GetInt(key, -7), Prefs::GetFloat(key, -7.5f), Prefs::GetString(key, "?")};
    FUZZ_CHECK(std::isfinite(r.f), "GetFloat(\"" + key + "\") gave a value that is not a finite number");
    return r;
}

// The game's own keys, then the file's (at most a few dozen: the reads are the point, not the count).
std::vector<std::string> Keys(const std::string& text) {
    std::vector<std::string> keys = {PrefsKeys::firsttime,  PrefsKeys::PlayerName, PrefsKeys::Avatar,
                                     PrefsKeys::Flag,       PrefsKeys::ShownTutorial, PrefsKeys::IsFirsttime,
                                     PrefsKeys::SHOW_GARAGE};
    std::string err;
    auto doc = ParseJsonLimited(text, err);
    if (doc && doc->is_object())
        for (auto it = doc->begin(); it != doc->end() && keys.size() < 64; ++it) keys.push_back(it.key());
    return keys;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartEngine("prefs", /*restartSystems=*/false);  // the preferences store uses none of the engine systems
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(fuzz::Text(data, size));
    fuzz::Run run;
    fuzz::WriteFile(fuzz::DataDir() + "/prefs.json", text);
    Prefs::Reload();

    const std::vector<std::string> keys = Keys(text);
    std::vector<Reading> before;
    for (const std::string& k : keys) before.push_back(Read(k));

    // Any change makes the store write the whole file.
    const std::string touched = "fuzz.touched";
    Prefs::SetInt(touched, 1);
    if (!Prefs::Save()) return 0;
    Prefs::Reload();
    FUZZ_CHECK(Prefs::GetInt(touched) == 1, "a saved integer did not read back");
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == touched) continue;
        FUZZ_CHECK(Read(keys[i]) == before[i], "preference \"" + keys[i] + "\" read differently after save and reload");
    }
    return 0;
}
