/*
 * Plays a theft as one delayed sequence, then steers the thief by checkpoints. Snatch swaps the
 * bags, sets both animations and sends the agent off; OnTriggerEnter later redirects that same
 * agent or ends the mission.
 */
#include "town/Level6.h"

LONGSHOT_COMPONENT(Level6)

void Level6::Reflect(Reflector<Level6>& r) {
    r.field("TheifAgent", &Level6::TheifAgent)
        .field("GirlAnim", &Level6::GirlAnim)
        .field("TheifAnim", &Level6::TheifAnim)
        .field("TheifHandBag", &Level6::TheifHandBag)
        .field("GirlHandBag", &Level6::GirlHandBag)
        .field("Dest1", &Level6::Dest1)
        .field("Dest2", &Level6::Dest2)
        .field("level", &Level6::level);
}

void Level6::Awake() {
    fields_.Given("TheifAgent", (bool)TheifAgent);
}

void Level6::Start() {
    if (level) StartSequence(Snatch());
}

Sequence Level6::Snatch() {
    co_await Wait(kSnatchDelay);
    // Nothing waits between these steps, so both bags are switched in one go and the change of
    // hands is not spread over frames.
    fields_.SetActive(*this, TheifHandBag, "TheifHandBag", true);
    fields_.SetActive(*this, GirlHandBag, "GirlHandBag", false);
    fields_.SetBool(*this, GirlAnim, "GirlAnim", "Idle", true);
    fields_.SetBool(*this, TheifAnim, "TheifAnim", "Run", true);
    fields_.Send(*this, TheifAgent, "TheifAgent", Dest1, "Dest1");
}

// Does not look at level, so a copy with it off still reacts to checkpoints.
void Level6::OnTriggerEnter(Collider* other) {
    if (IsCheckpoint(other, "2")) fields_.Send(*this, TheifAgent, "TheifAgent", Dest2, "Dest2");
    if (IsCheckpoint(other, "3")) LoseMission(kThiefGotAway);
}
