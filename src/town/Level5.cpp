/*
 * Moves two agents through a meeting point to an exit, driven by trigger events. Start gives each
 * agent its own point; the checkpoint tagged "2" starts LeaveAfterStop, which picks the exit,
 * redirects the pair and clears "Idle". OnTriggerStay works beside it and does nothing until
 * LastDest is set, which LeaveAfterStop may be the one to do.
 */
#include "town/Level5.h"

LONGSHOT_COMPONENT(Level5)

void Level5::Reflect(Reflector<Level5>& r) {
    r.field("Point1", &Level5::Point1)
        .field("Point2", &Level5::Point2)
        .field("Agent1", &Level5::Agent1)
        .field("Agent2", &Level5::Agent2)
        .field("Anim", &Level5::Anim)
        .field("level", &Level5::level)
        .field("Anim2", &Level5::Anim2)
        .field("LastDest", &Level5::LastDest)
        .field("myLastDestination", &Level5::myLastDestination);
}

void Level5::Awake() {
    fields_.Given("Agent1", (bool)Agent1);
    fields_.Given("Agent2", (bool)Agent2);
}

void Level5::Start() {
    if (!level) return;
    fields_.Send(*this, Agent1, "Agent1", Point1, "Point1");
    fields_.Send(*this, Agent2, "Agent2", Point2, "Point2");
}

void Level5::OnTriggerEnter(Collider* other) {
    if (IsCheckpoint(other, "2")) {
        fields_.SetBool(*this, Anim, "Anim", "Idle", true);
        StartSequence(LeaveAfterStop());
    }
    if (IsCheckpoint(other, "3")) LoseMission(kTargetEscaped);
}

Sequence Level5::LeaveAfterStop() {
    co_await Wait(kStopTime);
    // The fallback is stored in LastDest itself, not in a local, because OnTriggerStay and HurryOn
    // read that field.
    if (!LastDest && myLastDestination) LastDest = myLastDestination;
    if (!LastDest) {
        fields_.Fault(*this, "LastDest", "LastDest and myLastDestination are not set; the targets have no exit");
    } else {
        // A target shot meanwhile has lost his agent and stays where he fell.
        const Vector3 exit = LastDest->transform()->position();
        // Each agent is checked on its own, so one target still leaves when the other has lost
        // his.
        if (fields_.Need(*this, (bool)Agent1, "Agent1", "it is not sent to the exit")) Agent1->SetDestination(exit);
        if (fields_.Need(*this, (bool)Agent2, "Agent2", "it is not sent to the exit")) Agent2->SetDestination(exit);
    }
    const char* consequence = "its \"Idle\" is not set off";
    if (Animator* a = fields_.Entry(*this, Anim2, "Anim2", 0, consequence)) a->SetBool("Idle", false);
    if (Animator* a = fields_.Entry(*this, Anim2, "Anim2", 1, consequence)) a->SetBool("Idle", false);
}

// The exit is known only once LastDest is set (or the stop has chosen it); until then the pair
// wait at the stop.
void Level5::OnTriggerStay(Collider* other) {
    // Both agents are required here: once either is gone nobody is hurried, and the one left
    // depends on LeaveAfterStop for his destination.
    if (!IsCheckpoint(other, "2") || !Agent1 || !Agent2 || !LastDest) return;
    HurryOn(Agent2, "Agent2", 1);
    HurryOn(Agent1, "Agent1", 0);
}

// Uses agent and LastDest without a null check, since OnTriggerStay has already tested them. A
// disabled agent is passed over together with its "Run" flag. The index must match the agent, 0
// for Agent1 and 1 for Agent2, or the wrong character would be animated.
void Level5::HurryOn(const Ref<NavAgent>& agent, const char* agentField, size_t animIndex) {
    if (!agent->isActiveAndEnabled()) return;
    agent->SetDestination(LastDest->transform()->position());
    if (Animator* a = fields_.Entry(*this, Anim2, "Anim2", animIndex, "its \"Run\" is not set on"))
        a->SetBool("Run", true);
}
