/*
 * Casts a ray forward from its object on each Update and publishes what it meets: the tag and
 * agent here, the aimed distance in Handler. Tag, Agent and hitThisFrame_ are cleared before each
 * cast, while hitcol and Handler's Distance keep their last values when nothing is hit.
 */
#include "gameplay/LaserPointer.h"

#include "gameplay/Handler.h"
#include "platform/Debug.h"
#include "platform/Navigation.h"
#include "platform/Physics.h"

LONGSHOT_COMPONENT(LaserPointer)

void LaserPointer::Reflect(Reflector<LaserPointer>& r) {
    r.field("Length", &LaserPointer::Length).min(0).unit("units").field("FpsPlayer", &LaserPointer::FpsPlayer);
}

void LaserPointer::Update() { Cast(); }

void LaserPointer::Cast() {
    Tag.clear();
    Agent = nullptr;
    hitThisFrame_ = false;
    Transform* self = transform();
    RaycastHit hit;
    if (!Physics::Raycast(self->position(), self->forward(), hit, Length)) return;  // the sky: the last hit stays
    hitThisFrame_ = true;
    hitcol = hit.transform;
    GameObject* struck = hit.transform ? hit.transform->gameObject() : nullptr;
    if (struck) {
        Tag = struck->tag();
        // The search goes up through the parents, so a hit on a part such as a head finds the
        // agent of the whole character.
        if (Tag == "Pedestrian" || Tag == "Enemy" || Tag == "Head") Agent = struck->GetComponentInParent<NavAgent>();
    }
    if (!FpsPlayer) {
        if (!warnedNoPlayer_)
            Debug::LogError("LaserPointer \"" + name() + "\": no FpsPlayer; the aimed distance is not measured");
        warnedNoPlayer_ = true;
        return;
    }
    // Measured from FpsPlayer and not from the ray's origin, so it can differ from the length of
    // the ray.
    if (Handler::Instance) Handler::Instance->Distance = Vector3::Distance(FpsPlayer->transform()->position(), hit.point);
}
