#include "gameplay/Gun.h"

#include "gameplay/FPSController.h"
#include "gameplay/FPSInputController.h"
#include "platform/Animation.h"
#include "platform/Audio.h"
#include "platform/Render.h"

LONGSHOT_COMPONENT(Gun)

void Gun::Reflect(Reflector<Gun>& r) {
    r.field("Active", &Gun::Active)
        .field("Bullets", &Gun::Bullets)
        .field("AsBulletWithoutScript", &Gun::AsBulletWithoutScript)
        .field("BulletsWithNewTexture", &Gun::BulletsWithNewTexture)
        .field("LifeTimeBullet", &Gun::LifeTimeBullet).min(0).unit("s")
        .field("Shell", &Gun::Shell)
        .field("ShellSpawn", &Gun::ShellSpawn)
        .field("MuzzlePoint", &Gun::MuzzlePoint)
        .field("MuzzleFX", &Gun::MuzzleFX)
        .field("NormalCamera", &Gun::NormalCamera)
        .field("FireRate", &Gun::FireRate).min(0).unit("s")
        .field("KickPower", &Gun::KickPower).unit("deg")
        .field("ZoomFOVLists", &Gun::ZoomFOVLists)
        .field("IndexZoom", &Gun::IndexZoom).min(0)
        .field("CooldownTime", &Gun::CooldownTime).min(0).unit("s")
        .field("BoltTime", &Gun::BoltTime).range(0, 1)
        .field("HideGunWhileZooming", &Gun::HideGunWhileZooming)
        .field("SoundGunFire", &Gun::SoundGunFire)
        .field("SoundBoltEnd", &Gun::SoundBoltEnd)
        .field("SoundBoltStart", &Gun::SoundBoltStart)
        .field("SoundReloadStart", &Gun::SoundReloadStart)
        .field("SoundReloadEnd", &Gun::SoundReloadEnd)
        .field("MouseSensitive", &Gun::MouseSensitive).min(0)
        .field("Zooming", &Gun::Zooming)
        .field("SemiAuto", &Gun::SemiAuto)
        .field("InfinityAmmo", &Gun::InfinityAmmo)
        .field("BulletNum", &Gun::BulletNum).min(0)
        .field("Clip", &Gun::Clip).min(0)
        .field("ClipSize", &Gun::ClipSize).min(0)
        .field("AmmoIn", &Gun::AmmoIn).range(0, 1)
        .field("AmmoPack", &Gun::AmmoPack).min(0)
        .field("IdlePose", &Gun::IdlePose)
        .field("ShootPose", &Gun::ShootPose)
        .field("ReloadPose", &Gun::ReloadPose)
        .field("BoltPose", &Gun::BoltPose)
        .field("AnimationObject", &Gun::AnimationObject)
        .field("fPSInputController", &Gun::fPSInputController)
        .field("BulletSpwanPoint", &Gun::BulletSpwanPoint)
        .method("Shoot", &Gun::Shoot)
        .method("Reload", &Gun::Reload)
        .method("Zoom", &Gun::Zoom)
        .method("ZoomToggle", &Gun::ZoomToggle)
        .method("ZoomDelta", &Gun::ZoomDelta);
}

// Skeleton: the behaviour is filled in by the rifle's own change.
void Gun::Awake() {}
void Gun::Start() {}
void Gun::Update() { UpdateGun(); }
void Gun::FixedUpdate() { UpdateFixedGun(); }
void Gun::UpdateFixedGun() {}
void Gun::UpdateGun() {}
void Gun::ZoomDelta(int) {}
void Gun::Reload() {}
void Gun::Zoom() {}
void Gun::ZoomToggle() {}
void Gun::ShootAnimation() {}
void Gun::Shoot() {}
void Gun::SetActive(bool active) { Active = active; }
