/*
 * Creates one runner and sends him off, and separately watches this object's trigger for the way
 * out. The two halves share no state: level gates Start alone, and OnTriggerEnter does not look at
 * runner_.
 */
#include "town/Level3.h"

LONGSHOT_COMPONENT(Level3)

void Level3::Reflect(Reflector<Level3>& r) {
    r.field("Enemy", &Level3::Enemy)
        .field("SpwanPoint", &Level3::SpwanPoint)
        .field("Dest", &Level3::Dest)
        .field("level", &Level3::level);
}

void Level3::Start() {
    if (!level) return;
    if (!fields_.Need(*this, (bool)Enemy, "Enemy", "nobody runs") ||
        !fields_.Need(*this, (bool)SpwanPoint, "SpwanPoint", "nobody runs"))
        return;
    runner_ = CreateAt(Enemy, *SpwanPoint, false);
    // The creation can come back empty, and the agent is looked up on the created object, so there
    // is nothing further to do without it.
    if (!runner_) return;
    if (NavAgent* agent = AgentOf(*runner_))
        fields_.Send(*this, agent, "Enemy.NavAgent", Dest, "Dest");
    else
        fields_.Fault(*this, "Enemy.NavAgent", "the Enemy template has no NavAgent; the runner stands still");
}

void Level3::OnTriggerEnter(Collider* other) {
    if (IsCheckpoint(other, "2")) LoseMission(kTargetEscaped);
}
