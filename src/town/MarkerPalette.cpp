/*
 * Swaps the materials of paired renderers as a player option changes. Start records the designed
 * materials, which Wear needs to undo the swap, and LateUpdate compares the option with safe_ so
 * that materials are set only on a change.
 */
#include "town/MarkerPalette.h"

#include <string>

#include "core/PlayerOptions.h"
#include "platform/Debug.h"
#include "platform/Render.h"

LONGSHOT_COMPONENT(MarkerPalette)

void MarkerPalette::Reflect(Reflector<MarkerPalette>& r) {
    r.field("Renderers", &MarkerPalette::Renderers).field("SafeMaterials", &MarkerPalette::SafeMaterials);
}

void MarkerPalette::Start() {
    if (Renderers.size() != SafeMaterials.size())
        Debug::LogError("MarkerPalette on '" + name() + "': " + std::to_string(Renderers.size()) + " Renderers but " +
                        std::to_string(SafeMaterials.size()) +
                        " SafeMaterials; only the parts with both change their look");
    designed_.clear();
    // An empty renderer still adds a null entry, which keeps designed_ index for index with
    // Renderers.
    for (const Ref<MeshRenderer>& r : Renderers) designed_.push_back(r ? r->material() : nullptr);
    if (PlayerOptions::Load().safeMarkers) Wear(true);
}

void MarkerPalette::LateUpdate() {
    const bool want = PlayerOptions::Load().safeMarkers;
    if (want != safe_) Wear(want);
}

void MarkerPalette::Wear(bool safe) {
    // Stops at the shorter list: with 3 renderers and 2 materials, the third part keeps its look.
    // An empty renderer or material skips that part alone.
    for (size_t i = 0; i < Renderers.size() && i < SafeMaterials.size(); ++i) {
        MeshRenderer* r = Renderers[i].get();
        const std::shared_ptr<const Material>& look = safe ? SafeMaterials[i] : designed_[i];
        if (r && look) r->SetMaterial(look);
    }
    safe_ = safe;
}
