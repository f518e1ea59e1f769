// Scenes and prefabs from JSON. Scenes, prefab copies and the validator take one path:
// parse (includes too), build every object, resolve references and designer values, then wake.
#pragma once
#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/Math.h"

class GameObject;
class Transform;
class Prefab;

// Bounds that keep a broken or hostile content file from flooding the log or the machine
// (docs/content.md lists them for designers).

/// Faults logged per file in one load or validation; the rest are counted in one closing line.
constexpr int kMaxFaultsPerFile = 50;
/// Objects one load builds: a scene with its blocks and every prefab copy inside, or one prefab copy.
/// The town scenes build about 4,100.
constexpr int kMaxObjectsPerLoad = 20000;
/// JSON values one load reads from other files: each included block once per include, each prefab
/// once per copy. It bounds what copies multiply (the town scenes read about 80,000).
constexpr size_t kMaxValuesPerLoad = 1000000;
/// Components one load adds, counted like its objects (the town scenes add about 5,200).
constexpr int kMaxComponentsPerLoad = 50000;
/// Components written on one object.
constexpr size_t kMaxComponentsPerObject = 64;
/// Entries of one list: a list field, a binding list, the blocks a file includes.
constexpr size_t kMaxListEntries = 10000;

/// Objects a scene takes from a shared block (content/blocks/<name>.json).
struct IncludedObjects {
    std::string file;          ///< the block's file, named by its faults
    nlohmann::json objects;    ///< its "objects" list (null when it has none)
};

/// A parsed scene file.
struct ParsedScene {
    std::string name;          ///< scene name
    std::string file;          ///< file path for messages
    nlohmann::json root;       ///< the whole document
    nlohmann::json settings;   ///< the "settings" member over those of its blocks (or null)
    std::vector<IncludedObjects> includes;  ///< blocks' objects, built before the scene's own
    size_t includedValues = 0;              ///< JSON values of the blocks taken, once per include
};

/// Builds objects from scene and prefab data.
class SceneLoader {
public:
    /// Reads and parses content/scenes/<name>.json; null (error logged) when missing or broken.
    static std::shared_ptr<ParsedScene> ParseSceneFile(const std::string& name);
    /// Reads a scene from a file path given on the command line (test scenes outside content/).
    static std::shared_ptr<ParsedScene> ParseScenePath(const std::string& path);
    /// Parses scene text (tests).
    static std::shared_ptr<ParsedScene> ParseSceneText(const std::string& name, const std::string& text);
    /// Creates a scene's objects in the world and wakes them; returns the roots.
    static std::vector<GameObject*> Instantiate(const ParsedScene& scene);
    /// Builds a prefab copy (parent may be null; position/rotation world pose when given).
    static GameObject* InstantiatePrefab(const Prefab& prefab, Transform* parent, const Vector3* position,
                                         const Quaternion* rotation);
    /// Copies a live object and its children, remapping references inside the copy.
    static GameObject* Clone(GameObject* original, Transform* parent, const Vector3* position,
                             const Quaternion* rotation);
    /// Registers prefab text under a name (tests); replaces a cached one.
    static void DefinePrefab(const std::string& name, const std::string& text);
    /// Registers shared block text under a name (tests); replaces a cached one.
    static void DefineBlock(const std::string& name, const std::string& text);
    /// Drops cached prefabs and blocks.
    static void ClearCache();
    /// Builds every scene, prefab and block in content/ without waking them; returns the number of faults.
    static int ValidateAll();
    /// The type registry for designers: every component and record, its fields (type, range, unit,
    /// default) and bindable methods, keys sorted so that two listings diff cleanly.
    static nlohmann::json DescribeTypes();
    /// Faults reported since the counter was last reset.
    static int faultCount();
    /// Resets the fault counter.
    static void ResetFaultCount();
};
