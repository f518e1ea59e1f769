/*
 * Starts a whole list of agents towards one shared point, and separately turns a checkpoint
 * entering the trigger into a lost mission, whatever level says.
 */
#include "town/Level18.h"

#include <string>

LONGSHOT_COMPONENT(Level18)

void Level18::Reflect(Reflector<Level18>& r) {
    r.field("Agent", &Level18::Agent).field("DestPos", &Level18::DestPos).field("level", &Level18::level);
}

void Level18::Start() {
    if (!level) return;
    // The index goes into the field name, so the second entry is named "Agent[1]".
    for (size_t i = 0; i < Agent.size(); ++i)
        fields_.Send(*this, Agent[i], "Agent[" + std::to_string(i) + "]", DestPos, "DestPos");
}

void Level18::OnTriggerEnter(Collider* other) {
    if (IsCheckpoint(other, "2")) LoseMission(kTargetEscaped);
}
