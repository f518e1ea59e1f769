// Lights: the list of live lights and the choice of the sun.
#include <algorithm>

#include "platform/Render.h"

namespace {
// Never destroyed: components still unregister from it while statics are torn down at exit.
std::vector<Light*>& Lights() {
    static auto* list = new std::vector<Light*>();
    return *list;
}
}  // namespace

void Light::Reflect(Reflector<Light>& r) {
    r.field("type", &Light::type)
        .field("color", &Light::color)
        .field("intensity", &Light::intensity)
        .field("shadows", &Light::shadows)
        .field("shadowStrength", &Light::shadowStrength);
}
LONGSHOT_COMPONENT(Light)

Light::~Light() { OnDisable(); }

void Light::OnEnable() {
    auto& l = Lights();
    if (std::find(l.begin(), l.end(), this) == l.end()) l.push_back(this);
}

void Light::OnDisable() {
    auto& l = Lights();
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

Light* Light::sun() {
    Light* best = nullptr;
    for (Light* l : Lights()) {
        if (l->type != LightType::Directional || !l->isActiveAndEnabled()) continue;
        if (!best || l->intensity > best->intensity) best = l;
    }
    return best;
}
