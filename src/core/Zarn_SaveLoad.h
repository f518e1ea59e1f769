// Reading, writing, checking and deleting the save file "SavedGame.json" in the data
// folder. The file's progress members are guarded by a SHA-256 digest; a file that fails
// the check (or cannot be read at all) resets the progress, after it has been kept aside.
#pragma once
#include <string>

class SaveData;

/// The save file's static operations; holds no state.
class Zarn_SaveLoad {
public:
    /// The data folder joined with "SavedGame.json".
    static std::string GetSavePath();
    /// Where the latest unusable save file is kept before it is replaced (earlier ones move
    /// back to ".bad.1" and on, see Files::KeepAside).
    static std::string GetBadFilePath();
    /// A record with SaveData::Instance's progress, the default settings and no digest.
    static SaveData SaveObjectCreator();
    /// The digest text: the file writer's JSON of SaveObjectCreator().
    static std::string SaveObjectJSON();
    /// SHA-256 of the UTF-8 bytes of saveContent as 64 lowercase hex digits.
    static std::string HashGenerator(const std::string& saveContent);
    /// Stores the digest in SaveData::Instance and replaces the file atomically; false
    /// (with an error logged, the old file untouched) when the file cannot be written.
    static bool SaveProgress();
    /// Reads and checks the file into SaveData::Instance, or creates the file on first run.
    /// A file that cannot be read, is not a save file or fails its digest is kept aside and
    /// the progress reset; values of a file that verifies are brought into range (with a
    /// warning each) before use. Stale temporary files of the save are removed first.
    static void LoadProgress();
    /// Deletes the file if it exists.
    static void DeleteProgress();
    /// The one JSON writer used for the file and the digest text (pretty-printed, members
    /// in declaration order).
    static std::string ToJSON(const SaveData& data);
    /// Reads JSON text over data: members present overwrite fields, absent ones keep their
    /// values. False (data untouched, reason in error) for invalid JSON or a progress member
    /// of the wrong JSON type. A setting of the wrong type (not under the digest) takes its
    /// default instead, with a warning.
    static bool FromJSON(const std::string& text, SaveData& data, std::string* error = nullptr);
};
