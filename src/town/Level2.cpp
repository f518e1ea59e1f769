/*
 * Stages an escort in timed steps. Start creates the protected person at once, then starts one
 * sequence per attacker; both sequences end in CreateAttacker and differ only in their delay and
 * spawn point. The created characters are kept in public fields, where a second attacker replaces
 * the first.
 */
#include "town/Level2.h"

LONGSHOT_COMPONENT(Level2)

void Level2::Reflect(Reflector<Level2>& r) {
    r.field("DefendPlayer", &Level2::DefendPlayer)
        .field("Chaser", &Level2::Chaser)
        .field("StartPoint", &Level2::StartPoint)
        .field("SecondPoint", &Level2::SecondPoint)
        .field("LastDest", &Level2::LastDest)
        .field("SpwanPoint2", &Level2::SpwanPoint2)
        .field("Level22", &Level2::Level22);
}

void Level2::Start() {
    // A missing template or start point leaves out only the protected person; the attackers are
    // scheduled below in either case.
    if (fields_.Need(*this, (bool)DefendPlayer, "DefendPlayer", "nobody is escorted") &&
        fields_.Need(*this, (bool)StartPoint, "StartPoint", "nobody is escorted")) {
        Instantiate_DefendPlayer = CreateAt(DefendPlayer, *StartPoint);
        if (Instantiate_DefendPlayer) {
            DefendPlayerAgent = AgentOf(*Instantiate_DefendPlayer);
            if (DefendPlayerAgent)
                fields_.Send(*this, DefendPlayerAgent, "DefendPlayerAgent", SecondPoint, "SecondPoint");
            else
                fields_.Fault(*this, "DefendPlayer.NavAgent",
                              "the DefendPlayer template has no NavAgent; the protected person stands still");
        }
    }
    // Set before the sequences start, because each takes one off through CreateAttacker: with
    // Level22 the count goes from 2 to 1 at 7 s and to 0 at 10 s.
    attackersToCome_ = Level22 ? 2 : 1;
    StartSequence(FirstAttacker());
    if (Level22) StartSequence(SecondAttacker());
}

Sequence Level2::FirstAttacker() {
    co_await Wait(kFirstAttackerDelay);
    CreateAttacker(StartPoint, "StartPoint");
}

Sequence Level2::SecondAttacker() {
    co_await Wait(kSecondAttackerDelay);
    CreateAttacker(SpwanPoint2, "SpwanPoint2");
}

void Level2::CreateAttacker(const Ref<GameObject>& at, const char* atField) {
    // Counted down ahead of the checks, so an attacker that cannot be created is still no longer
    // awaited and the count reaches 0.
    --attackersToCome_;
    if (!fields_.Need(*this, (bool)Chaser, "Chaser", "no attacker comes") ||
        !fields_.Need(*this, (bool)at, atField, "no attacker comes from there"))
        return;
    GameObject* attacker = CreateAt(Chaser, *at);
    if (!attacker) return;
    Instantiate_ChaserPlayer = attacker;
    ChaserAgent = AgentOf(*attacker);
    if (ChaserAgent)
        fields_.Send(*this, ChaserAgent, "ChaserAgent", SecondPoint, "SecondPoint");
    else
        fields_.Fault(*this, "Chaser.NavAgent", "the Chaser template has no NavAgent; the attacker stands still");
}
