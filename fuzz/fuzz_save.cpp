// The save file "SavedGame.json" as the game meets it at start-up: the bytes are the file in the
// data folder and Zarn_SaveLoad::LoadProgress reads it. A file the fuzzer writes almost never
// carries a matching digest, so the same input is also read into a record, signed the way the
// game signs its own saves and loaded again: that reaches the code that uses a trusted save's
// values. Whatever the game then saves must load back unchanged, with no reset.
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzHarness.h"
#include "core/SaveData.h"
#include "core/Zarn_SaveLoad.h"

namespace {
bool Same(const SaveData& a, const SaveData& b) {
    // Bitwise for the float: a value that does not survive the round trip is the fault.
    return a.Level == b.Level && a.Coins == b.Coins && a.players == b.players && a.hashOfSaveData == b.hashOfSaveData &&
           a._music == b._music && a._sound == b._sound &&
           std::memcmp(&a._sensitivity, &b._sensitivity, sizeof(float)) == 0;
}

// What the game saved loads back as it was saved.
void SaveAndReloadKeepsProgress() {
    if (!Zarn_SaveLoad::SaveProgress()) return;  // an unwritable data folder is another story
    const SaveData saved = SaveData::Instance;
    SaveData::Instance = SaveData();
    Zarn_SaveLoad::LoadProgress();
    FUZZ_CHECK(Same(SaveData::Instance, saved), "a save the game wrote itself did not load back unchanged");
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartEngine("save", /*restartSystems=*/false);  // the save file code uses none of the engine systems
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(fuzz::Text(data, size));
    const std::string path = Zarn_SaveLoad::GetSavePath();

    // 1. The bytes as the file on disk.
    {
        fuzz::Run run;
        fuzz::WriteFile(path, text);
        Zarn_SaveLoad::LoadProgress();
        SaveAndReloadKeepsProgress();
    }

    // 2. The same values under a digest that holds.
    SaveData record;
    if (!Zarn_SaveLoad::FromJSON(text, record)) return 0;
    const SaveData progress(record.Level, record.Coins, record.players, record._music, record._sound,
                            record._sensitivity);
    record.hashOfSaveData = Zarn_SaveLoad::HashGenerator(Zarn_SaveLoad::ToJSON(progress));
    fuzz::Run run;
    fuzz::WriteFile(path, Zarn_SaveLoad::ToJSON(record));
    Zarn_SaveLoad::LoadProgress();
    SaveAndReloadKeepsProgress();
    return 0;
}
