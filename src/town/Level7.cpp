/*
 * Sends three agents to their places at start and poses one character at a checkpoint. The pose
 * needs only PrisnoerAnim and the checkpoint's own transform, so it works whatever Level says.
 */
#include "town/Level7.h"

LONGSHOT_COMPONENT(Level7)

void Level7::Reflect(Reflector<Level7>& r) {
    r.field("PriosnerAgnet", &Level7::PriosnerAgnet)
        .field("Prisoner2", &Level7::Prisoner2)
        .field("Prisoner3", &Level7::Prisoner3)
        .field("PrisnoerAnim", &Level7::PrisnoerAnim)
        .field("PrsionPos", &Level7::PrsionPos)
        .field("pos2", &Level7::pos2)
        .field("pos3", &Level7::pos3)
        .field("Level", &Level7::Level);
}

void Level7::Start() {
    if (!Level) return;
    fields_.Send(*this, PriosnerAgnet, "PriosnerAgnet", PrsionPos, "PrsionPos");
    fields_.Send(*this, Prisoner2, "Prisoner2", pos2, "pos2");
    fields_.Send(*this, Prisoner3, "Prisoner3", pos3, "pos3");
}

void Level7::OnTriggerEnter(Collider* other) {
    if (!IsCheckpoint(other, "2")) return;
    if (!fields_.Need(*this, (bool)PrisnoerAnim, "PrisnoerAnim", "the prisoner neither turns nor stands")) return;
    // The marker's whole rotation is copied, not just its heading, so a tilted marker would tilt
    // the prisoner too. It is applied on entry and not held afterwards.
    PrisnoerAnim->transform()->SetRotation(other->transform()->rotation());
    PrisnoerAnim->SetBool("Idle", true);
}
