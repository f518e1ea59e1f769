#include "gameplay/Move_SlowMo.h"

#include "platform/Animation.h"
#include "platform/Audio.h"
#include "platform/Physics.h"
#include "platform/Render.h"

LONGSHOT_COMPONENT(Move_SlowMo)

void Move_SlowMo::Reflect(Reflector<Move_SlowMo>& r) {
    r.field("Anim", &Move_SlowMo::Anim)
        .field("steptocover", &Move_SlowMo::steptocover).min(0)
        .field("Renderer", &Move_SlowMo::Renderer)
        .field("CameraAnim", &Move_SlowMo::CameraAnim)
        .field("_Camera", &Move_SlowMo::_Camera)
        .field("BackSheels", &Move_SlowMo::BackSheels)
        .field("BulletLow", &Move_SlowMo::BulletLow)
        .field("BloodParticles", &Move_SlowMo::BloodParticles)
        .field("mask", &Move_SlowMo::mask)
        .field("Source", &Move_SlowMo::Source);
}

// Skeleton: the behaviour is filled in by the bullet's own change.
void Move_SlowMo::Start() {}
void Move_SlowMo::Update() {}
void Move_SlowMo::OnCollisionEnter(const Collision&) {}
Sequence Move_SlowMo::PhaseSequence() { co_return; }
Sequence Move_SlowMo::SecondPhase() { co_return; }
Sequence Move_SlowMo::ThirdPhase() { co_return; }
