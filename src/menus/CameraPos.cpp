/*
 * Registers the record and exposes its three anchors as named fields.
 */
#include "menus/CameraPos.h"

LONGSHOT_RECORD(CameraPos)

void CameraPos::Reflect(Reflector<CameraPos>& r) {
    r.field("Bullets", &CameraPos::Bullets).field("Magzine", &CameraPos::Magzine).field("Scope", &CameraPos::Scope);
}
