// Loading scenes by name or build index, at once (end of frame) or in the background.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// A loaded scene.
struct Scene {
    std::string name;     ///< scene name ("MainMenu")
    int buildIndex = -1;  ///< position in the build list, -1 when not listed
};

/// A background operation with a progress value.
class AsyncOperation {
public:
    /// Progress from 0 to 1; 1 when done.
    float progress() const { return progress_; }
    /// True once the operation has finished.
    bool isDone() const { return done_; }

private:
    friend class World;
    friend class SceneLoader;
    float progress_ = 0;
    bool done_ = false;
};

/// Scene loading.
class SceneManager {
public:
    /// Loads a scene by name at the end of this frame.
    static void LoadScene(std::string_view name);
    /// Loads a scene by build index at the end of this frame.
    static void LoadScene(int buildIndex);
    /// Loads a scene over several frames; progress rises to 1 and the scene then replaces the active one.
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name);
    /// The active scene.
    static Scene GetActiveScene();
    /// Scene names of the build list, in order.
    static const std::vector<std::string>& buildList();
    /// Build index of a scene name, or -1.
    static int BuildIndexOf(std::string_view name);
};
