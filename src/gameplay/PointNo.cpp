/*
 * Registers the component and exposes its number with a minimum of 0.
 */
#include "gameplay/PointNo.h"

LONGSHOT_COMPONENT(PointNo)

void PointNo::Reflect(Reflector<PointNo>& r) { r.field("No", &PointNo::No).min(0); }
