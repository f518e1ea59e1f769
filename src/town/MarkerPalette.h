// The look of a target's marker for players who tell red from green poorly: with the
// high-contrast option its parts wear blue and yellow materials instead of red and orange.
// It follows the option while the marker is shown, so a change in the mission's settings panel
// is seen at once.
#pragma once
#include <memory>
#include <vector>

#include "platform/Object.h"
#include "platform/Reflect.h"

class MeshRenderer;
struct Material;

/// Renderers[i] wears SafeMaterials[i] while the high-contrast markers are chosen, else the
/// material it was designed with.
class MarkerPalette : public Behaviour {
public:
    std::vector<Ref<MeshRenderer>> Renderers;                   ///< the marker's parts
    std::vector<std::shared_ptr<const Material>> SafeMaterials;  ///< their high-contrast look, by index

    void Start() override;
    /// Follows a change of the option.
    void LateUpdate() override;

    /// True while the parts wear the high-contrast look.
    bool safe() const { return safe_; }

    static void Reflect(Reflector<MarkerPalette>& r);

private:
    void Wear(bool safe);
    std::vector<std::shared_ptr<const Material>> designed_;  // slot 0 of each renderer at start
    bool safe_ = false;
};
