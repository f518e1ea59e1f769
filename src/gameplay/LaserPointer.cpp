#include "gameplay/LaserPointer.h"

#include "platform/Navigation.h"

LONGSHOT_COMPONENT(LaserPointer)

void LaserPointer::Reflect(Reflector<LaserPointer>& r) {
    r.field("Length", &LaserPointer::Length).min(0).unit("units").field("FpsPlayer", &LaserPointer::FpsPlayer);
}

// Skeleton: the behaviour is filled in by the aim ray's own change.
void LaserPointer::Update() { Cast(); }
void LaserPointer::Cast() {}
