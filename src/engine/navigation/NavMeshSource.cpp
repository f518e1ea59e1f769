/*
 * Registers the component's two fields for reflection under their names.
 */
#include "platform/Navigation.h"

void NavMeshSource::Reflect(Reflector<NavMeshSource>& r) {
    r.field("area", &NavMeshSource::area).field("includeChildren", &NavMeshSource::includeChildren);
}
LONGSHOT_COMPONENT(NavMeshSource)
