// Lights: the list of live lights and the choice of the sun.
#include "engine/render/LiveList.h"
#include "platform/Render.h"

void Light::Reflect(Reflector<Light>& r) {
    r.field("type", &Light::type)
        .field("color", &Light::color)
        .field("intensity", &Light::intensity).min(0)
        .field("shadows", &Light::shadows)
        .field("shadowStrength", &Light::shadowStrength).range(0, 1);
}
LONGSHOT_COMPONENT(Light)

Light::~Light() { OnDisable(); }

// Joining twice is harmless, since JoinLiveList skips a light already listed.
void Light::OnEnable() {
    JoinLiveList(this);
}

void Light::OnDisable() {
    LeaveLiveList(this);
}

// On equal intensity the light that joined the list first wins, because only a strictly brighter
// one replaces it: 1, 1.5, 1.5 gives the second. Null when no directional light is active.
Light* Light::sun() {
    Light* best = nullptr;
    for (Light* l : LiveList<Light>()) {
        if (l->type != LightType::Directional || !l->isActiveAndEnabled()) continue;
        if (!best || l->intensity > best->intensity) best = l;
    }
    return best;
}
