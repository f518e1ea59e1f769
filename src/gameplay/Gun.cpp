/*
 * Carries a shot from the trigger to the ammunition count and runs the fire cycle around it. Shoot
 * accepts a shot in the Ready state, fires the bullets and books the round; UpdateGun then moves
 * gunState on, frame by frame, through cooling, bolt and reload. Rounds travel from AmmoPack to
 * Clip to AmmoIn. What a bullet does depends on the level's kill count and on the aim state in
 * fPSInputController, which has to be filled before Shoot is called. The sway of the model runs
 * apart from this, in physics steps.
 */
#include "gameplay/Gun.h"

#include <cmath>
#include <string>

#include "core/GameManager.h"
#include "gameplay/FPSController.h"
#include "gameplay/FPSInputController.h"
#include "gameplay/Handler.h"
#include "gameplay/Move_SlowMo.h"
#include "platform/Animation.h"
#include "platform/Application.h"
#include "platform/Audio.h"
#include "platform/Debug.h"
#include "platform/Physics.h"
#include "platform/Random.h"
#include "platform/Render.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "town/DeathWatch.h"
#include "town/RagDollHandler.h"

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

namespace {

// A rotation drawn uniformly over all orientations (Shoemake's method), for the spin of a case.
Quaternion RandomRotation() {
    // The two halves of the quaternion have lengths a and b with a*a + b*b = 1, so the result has
    // unit length without normalising: u1 = 0.36 gives a = 0.8 and b = 0.6, and 0.64 + 0.36 = 1.
    const float u1 = Random::value(), u2 = Random::value(), u3 = Random::value();
    const float a = std::sqrt(1 - u1), b = std::sqrt(u1);
    const float t2 = 2 * Mathf::PI * u2, t3 = 2 * Mathf::PI * u3;
    return Quaternion{a * std::sin(t2), a * std::cos(t2), b * std::sin(t3), b * std::cos(t3)};
}

// A kill counts once. The target is dead when the remembered character, or the character the
// aimed collider belongs to, already shows the kill signal (a bullet-time hit keeps the tags).
bool TargetAlreadyDead(const Animator* anim, const Transform* aimed) {
    if (anim && KillSignalSeen(*anim)) return true;
    // A null or living remembered animator does not settle it, so the character above the aimed
    // collider is asked as well.
    const Animator* owner = aimed ? aimed->gameObject()->GetComponentInParent<Animator>() : nullptr;
    return owner && KillSignalSeen(*owner);
}

// Only logs; the caller has to carry out the fallback that its text announces.
void ReportIndex(const Component& owner, const char* array, int index, size_t length, const char* fallback) {
    Debug::LogError("Gun on '" + owner.name() + "': " + array + " has no entry at index " +
                    std::to_string(index) + " (length " + std::to_string(length) + "); " + fallback);
}

}  // namespace

// ---- creation ----

void Gun::Awake() {
    rotationTemp = transform()->localRotation();
    positionTemp = transform()->localPosition();
    transform()->SetLocalPosition(positionTemp - Vector3::up());  // the sway raises it into view
    audiosource = GetComponent<AudioSource>();
    // The rig the rifle sits in; with several rigs under one root the root's first would be
    // another rifle's, so the rifle's own ancestors are asked first.
    FPSmotor = GetComponentInParent<FPSController>();
    if (!FPSmotor) FPSmotor = transform()->root()->GetComponentInChildren<FPSController>(true);
    Zooming = false;
    TakeRestingView();
    // The chamber holds one round. With 2 in it a bolt-action shot would leave 1, and UpdateGun
    // would then skip the bolt.
    if (AmmoIn > 1) AmmoIn = 1;
}

// Called from Awake and again from Start. fovTaken_ lets the first camera found decide, so the
// later call cannot mistake a zoomed view for the resting one.
void Gun::TakeRestingView() {
    if (fovTaken_ || !NormalCamera) return;
    fovTemp = NormalCamera->fieldOfView;
    fovTaken_ = true;
}

void Gun::Start() {
    TakeRestingView();  // the rifle holder may have handed the scope camera over since creation
    if (!AnimationObject) AnimationObject = GetComponent<ClipPlayer>();
}

void Gun::Update() { UpdateGun(); }
void Gun::FixedUpdate() { UpdateFixedGun(); }

// ---- commands ----

void Gun::ZoomDelta(int plus) {
    if (!Active) return;
    // Every value below 1, zero included, steps back. The index stops at both ends instead of
    // wrapping, and the cast to int keeps the bound at -1 for an empty list, where the unsigned
    // size minus 1 would be huge.
    if (plus >= 1) {
        if (IndexZoom < (int)ZoomFOVLists.size() - 1) ++IndexZoom;
    } else if (IndexZoom > 0) {
        --IndexZoom;
    }
}

// Accepted in Ready only, so a running bolt or reload is not disturbed. The rounds still in the
// magazine and chamber are dropped, not returned to AmmoPack; UpdateGun sees Empty and starts the
// reload.
void Gun::Reload() {
    if (gunState != GunState::Ready) return;
    Clip = 0;
    AmmoIn = 0;
    gunState = GunState::Empty;
}

void Gun::Zoom() { Zooming = !Zooming; }

// Steps through the list and closes the scope after its last entry: with three entries and
// IndexZoom 0, successive calls give index 1, then 2, then 0 with Zooming off.
void Gun::ZoomToggle() {
    Zooming = true;
    if (IndexZoom < (int)ZoomFOVLists.size() - 1) {
        ++IndexZoom;
    } else {
        IndexZoom = 0;
        Zooming = false;
    }
}

void Gun::ShootAnimation() {
    if (!AnimationObject) return;
    AnimationObject->Stop();
    AnimationObject->Play(ShootPose);
}

void Gun::SetActive(bool active) {
    Active = active;
    gameObject()->SetActive(active);
    IndexZoom = 0;
    Zooming = false;
    // Back to the lowered position, so a rifle that is switched on again rises into view as it did
    // at creation.
    transform()->SetLocalPosition(positionTemp - Vector3::up());
    // The view is restored at once because UpdateGun does nothing for an inactive rifle and could
    // not ease it back.
    if (NormalCamera) NormalCamera->fieldOfView = fovTemp;
}

// ---- the shot ----

void Gun::Shoot() {
    const float now = Time::time();
    // The comparison is strict, so even with FireRate 0 a second call at the same game time is
    // refused. A shot at 10.0 s with FireRate 0.2 allows the next one after 10.2 s, provided the
    // cycle is back at Ready.
    if (!(timefire + FireRate < now) || gunState != GunState::Ready) return;
    // Ready does not mean loaded: after cooling or a reload the chamber can be empty until the
    // bolt has run. The shot is then refused without a sound, and an empty magazine also sends the
    // cycle to Empty.
    if (AmmoIn <= 0) {
        if (Clip <= 0) gunState = GunState::Empty;
        return;
    }
    if (FPSmotor) FPSmotor->Stun(KickPower);
    PlaySound(SoundGunFire);
    // All BulletNum bullets together cost one round, and the round is spent even when
    // FireOneBullet returns without creating anything.
    for (int i = 0; i < BulletNum; ++i) FireOneBullet();

    // Marks the fired case as still in the rifle; the bolt ejects it once and sets the flag.
    boltout = false;
    ShootAnimation();
    timefire = cooldowntime = now;

    if (SemiAuto) {
        EjectCase();
        if (Clip >= 1) {
            Debug::Log(std::to_string(Clip) + " cliping");
            // Shown before the magazine feeds the chamber, so the number covers both: with Clip 30
            // the counter shows 30, then 1 round sits in the chamber and 29 in the magazine.
            ShowCounter(Clip);
            AmmoIn = 1;
            Clip -= 1;
            if (Clip <= 0) gunState = GunState::Empty;
        } else {
            gunState = GunState::Empty;
        }
    } else {
        AmmoIn -= 1;
        gunState = GunState::Cooling;
        ShowCounter(Clip);
        // Has to follow the change to Cooling, which it overrides: after the last round the cycle
        // goes straight to the reload, without cool-down or bolt.
        if (Clip <= 0) gunState = GunState::Empty;
    }
}

void Gun::FireOneBullet() {
    // Checked for all kinds of shot, so without this template no instant or plain bullet appears
    // either.
    if (!Bullets) return;
    if (!Handler::Instance) {
        if (!handlerReported_)
            Debug::LogError("Gun on '" + name() +
                            "': there is no Handler in the scene; the rifle fires no bullets");
        handlerReported_ = true;
        return;
    }
    if (!RequireReference((bool)NormalCamera, cameraReported_, *this, "Gun", "NormalCamera",
                          "the rifle fires no bullets"))
        return;
    // The aim origin: the scope camera's own position, the screen centre at depth 0.
    const Vector3 origin = NormalCamera->ScreenToWorldPoint(
        {(float)(Screen::width() / 2), (float)(Screen::height() / 2), 0});
    // A named local, because tag is a reference and needs an object that lives until the end of
    // the method.
    const std::string noTag;
    const std::string& tag = fPSInputController ? fPSInputController->Tag : noTag;

    GameObject* bullet = nullptr;
    switch (Resolve(tag)) {
        case Resolution::BulletTime: bullet = FireBulletTime(false, origin); break;
        case Resolution::Deciding: bullet = FireBulletTime(true, origin); break;
        case Resolution::Instant: bullet = FireInstant(tag, origin); break;
        case Resolution::Plain:
            if (AsBulletWithoutScript)
                bullet = Instantiate(AsBulletWithoutScript, origin, NormalCamera->transform()->rotation());
            break;
    }
    // Covers all three kinds of bullet; a bullet-time bullet still in flight after LifeTimeBullet
    // seconds is removed too.
    if (bullet) Destroy(bullet, LifeTimeBullet);
}

// Needs Handler::Instance, which FireOneBullet has checked. With 3 kills wanted, kills 0 to 2 give
// instant shots, or bullet time for a pedestrian; from 3 on, a shot at a target is the deciding
// one and other shots are plain. CurrentLevel counts from 1, so level 1 reads entry 0.
Gun::Resolution Gun::Resolve(const std::string& tag) const {
    const Handler& h = *Handler::Instance;
    const int level = GameManager::Instance().CurrentLevel - 1;
    int wanted = 0;
    if (level >= 0 && level < (int)h.levelKills.size())
        wanted = h.levelKills[level];
    else
        ReportIndex(*this, "levelKills", level, h.levelKills.size(),
                    "no instant kills: the next shot at a target is the deciding one");
    const bool target = tag == "Enemy" || tag == "Pedestrian" || tag == "Head";
    if (h.killed < wanted) return tag == "Pedestrian" ? Resolution::BulletTime : Resolution::Instant;
    return target ? Resolution::Deciding : Resolution::Plain;
}

// Skin -1 stands for the plain bullet and is no error; other values outside the list are reported.
// The result refers to a member of this rifle, so it must not outlive it.
const Prefab& Gun::BulletTimeTemplate() const {
    const int skin = GameManager::Instance().BulletTextureNo;
    if (skin == -1) return Bullets;
    if (skin >= 0 && skin < (int)BulletsWithNewTexture.size()) return BulletsWithNewTexture[skin];
    ReportIndex(*this, "BulletsWithNewTexture", skin, BulletsWithNewTexture.size(), "the plain bullet flies");
    return Bullets;
}

GameObject* Gun::FireBulletTime(bool deciding, Vector3 origin) {
    Handler& h = *Handler::Instance;
    h.ControlsOff();
    if (h.GunView) h.GunView->gameObject()->SetActive(false);

    Vector3 spawn = origin;
    if (RequireReference((bool)BulletSpwanPoint, spawnReported_, *this, "Gun", "BulletSpwanPoint",
                         "bullet-time bullets start at the scope camera"))
        spawn = BulletSpwanPoint->transform()->position();
    // The start may be the spawn point, but the direction is still the scope camera's.
    GameObject* bullet = Instantiate(BulletTimeTemplate(), spawn, NormalCamera->transform()->rotation());
    Move_SlowMo* flight = bullet ? bullet->GetComponent<Move_SlowMo>() : nullptr;
    if (!flight) {
        // Nothing would end the shot: the controls come back at once.
        Debug::LogError("Gun on '" + name() + "': the bullet-time bullet " +
                        (bullet ? "'" + bullet->name() + "' has no Move_SlowMo" : "could not be created") +
                        "; the controls come back at once");
        h.Controlling();
    } else {
        // Hands the flight the collider that was aimed at when fire was touched, or an empty
        // reference without an input controller.
        flight->pointtomove = fPSInputController ? fPSInputController->poionttomove : Ref<Transform>();
    }

    if (MuzzleFX && MuzzlePoint) {
        GameObject* flash =
            Instantiate(MuzzleFX, MuzzlePoint->position(), MuzzlePoint->rotation(), MuzzlePoint.get());
        if (flash) Destroy(flash, 3);
    }
    // Only the deciding shot wakes the ragdoll here, already at firing time; the animator stays as
    // it is.
    if (deciding) WakeAndPush(origin);
    return bullet;
}

GameObject* Gun::FireInstant(const std::string& tag, Vector3 origin) {
    Animator* anim = fPSInputController ? fPSInputController->Anim.get() : nullptr;
    const Transform* aimed = fPSInputController ? fPSInputController->poionttomove.get() : nullptr;
    // Has to be read before the animator is disabled below. Afterwards the victim of this very
    // shot would count as already dead and the kill would not be booked.
    const bool dead = TargetAlreadyDead(anim, aimed);
    if (anim && !dead) {
        anim->SetEnabled(false);  // the kill signal
        WakeAndPush(origin);
    }
    if (anim) {
        // The aim ray no longer reports the body as a target.
        for (Collider* c : anim->GetComponentsInChildren<Collider>()) c->gameObject()->SetTag("Untagged");
    }
    // The tag is the string stored in the aim state, so clearing the colliders' tags above does
    // not change it. A head hit raises both counters, a body hit only killed.
    if (!dead) {
        Handler& h = *Handler::Instance;
        if (tag == "Head") {
            h.Headshot += 1;
            h.killed += 1;
        } else if (tag == "Enemy") {
            h.killed += 1;
        }
    }
    if (!AsBulletWithoutScript) return nullptr;
    return Instantiate(AsBulletWithoutScript, origin, NormalCamera->transform()->rotation());
}

void Gun::WakeAndPush(Vector3 origin) const {
    Animator* anim = fPSInputController ? fPSInputController->Anim.get() : nullptr;
    RagDollHandler* ragdoll = anim ? anim->GetComponent<RagDollHandler>() : nullptr;
    if (!ragdoll) return;
    ragdoll->EnableRigidBody(true);
    // A ragdoll was found through the input controller, so the controller cannot be null here.
    Transform* part = fPSInputController->poionttomove.get();
    Rigidbody* body = part ? part->GetComponent<Rigidbody>() : nullptr;
    if (!body) return;
    const Vector3 at = part->position();
    // The direction is normalised first, so the push does not grow with range: a target 50 units
    // straight ahead gets the same impulse of 2 as one at 5.
    body->AddForceAtPosition((at - origin).normalized() * 2, at, ForceMode::Impulse);
}

// Called by Shoot for a semi-automatic rifle and by the bolt otherwise.
void Gun::EjectCase() {
    if (!Shell || !ShellSpawn) return;
    GameObject* shell = Instantiate(Shell, ShellSpawn->position(), ShellSpawn->rotation());
    if (!shell) return;
    if (Rigidbody* body = shell->GetComponent<Rigidbody>())
        StartSequence(PushCase(body, ShellSpawn->right() * 2, RandomRotation().eulerAngles() * 10));
    Destroy(shell, 5);
}

// A new copy's body joins the simulation at its first update and a push before that is lost,
// so the case is pushed one frame after it appears.
Sequence Gun::PushCase(Ref<Rigidbody> body, Vector3 force, Vector3 torque) {
    co_await NextFrame();
    // The case may have been destroyed during the frame waited.
    if (!body) co_return;
    body->AddForce(force);
    body->AddTorque(torque);
}

// ---- ammunition, sounds, counter ----

void Gun::BoltKick() {
    // Unscoped, the bolt leaves the view alone.
    if (FPSmotor && Zooming) {
        FPSmotor->CameraForceRotation({0, 0, 20});
        FPSmotor->Stun(0.2f);
    }
}

// Overwrites Clip instead of adding to it. With ClipSize 30, a reserve of 90 becomes 60 and the
// magazine 30; a reserve of 20 gives a magazine of 20 and leaves 0. Infinite ammunition leaves
// AmmoPack untouched.
void Gun::Refill() {
    if (InfinityAmmo) {
        Clip = ClipSize;
    } else if (AmmoPack >= ClipSize) {
        AmmoPack -= ClipSize;
        Clip = ClipSize;
    } else {
        Clip = AmmoPack;
        AmmoPack = 0;
    }
}

void Gun::PlaySound(const std::shared_ptr<const AudioClip>& clip) const {
    if (clip && audiosource) audiosource->PlayOneShot(clip);
}

void Gun::ShowCounter(int n) {
    // Recorded even without a Handler, so counterShown() also works in a scene that has no
    // counter.
    counterShown_ = n;
    if (Handler::Instance) Handler::Instance->BulletAmmoShow(AmmoPack, n);
}

// ---- every frame ----

void Gun::HideGunStep() {
    if (HideGunWhileZooming && FPSmotor && NormalCamera && NormalCamera->enabled())
        FPSmotor->HideGun(!Zooming);
}

// Runs before UpdateGun computes MouseSensitiveZoom, so a new zoom step reaches the look speed one
// frame later.
void Gun::TuneRig() {
    if (!FPSmotor) return;
    const float mult = Zooming ? MouseSensitiveZoom : MouseSensitive;
    FPSmotor->sensitivityXMult = mult;
    FPSmotor->sensitivityYMult = mult;
    FPSmotor->Noise = Zooming;
}

// Moves by a share of the gap per call, not per second: from 60 toward 20 the view goes to 56,
// then 52.4, ever more slowly.
void Gun::ZoomToward(float target) {
    if (NormalCamera) NormalCamera->fieldOfView += (target - NormalCamera->fieldOfView) / 10;
}

void Gun::FollowTimeScale() {
    // The pitch follows slow motion down to half and no further: a time scale of 0.1 still plays
    // at 0.5.
    if (audiosource) audiosource->pitch = Mathf::Max(Time::timeScale(), 0.5f);
}

// The older rifle: the fire cycle played as named clips, the zoom stepped through ZoomFOVLists.
void Gun::UpdateGun() {
    HideGunStep();
    // Without a clip player the cycle stands still, and a bolt-action rifle stays in Cooling after
    // its first shot.
    if (!AnimationObject || !Active) return;
    ClipPlayer& player = *AnimationObject;
    switch (gunState) {
        case GunState::Ready:
            if (AmmoIn > 0) break;
            if (Clip <= 0) {
                gunState = GunState::Empty;
                break;
            }
            player.clip = BoltPose;
            player.CrossFade(BoltPose, 0.5f, true);
            gunState = GunState::Bolt;
            BoltKick();
            PlaySound(SoundBoltStart);
            // The round leaves the magazine when the bolt starts but reaches the chamber only near
            // its end; in between a shot is impossible, since the state is not Ready.
            Clip -= 1;
            break;
        case GunState::Cooling:
            if (Time::time() >= cooldowntime + CooldownTime) gunState = GunState::Ready;
            break;
        case GunState::Bolt: {
            player.Play();
            const float t = player.GetNormalizedTime(BoltPose);
            // The clip passes BoltTime on many frames, and boltout limits the ejection to one.
            // After a manual reload without a shot the flag is still set, so that bolt throws no
            // case.
            if (t > BoltTime && Shell && ShellSpawn && !boltout) {
                EjectCase();
                boltout = true;
                if (FPSmotor && Zooming) {
                    FPSmotor->CameraForceRotation({0, 0, -5});
                    FPSmotor->Stun(0.1f);
                }
            }
            if (t > 0.9f) {
                AmmoIn = 1;
                gunState = GunState::Ready;
                PlaySound(SoundBoltEnd);
                player.CrossFade(IdlePose);
            }
            break;
        }
        case GunState::Empty:
            // Without a reload clip or reserve the cycle returns to Ready. If magazine and chamber
            // are both empty, the next frame leads back here, and Shoot refuses in either state.
            if (!player.GetClip(ReloadPose) || (AmmoPack < 1 && !InfinityAmmo)) {
                gunState = GunState::Ready;
                break;
            }
            player.clip = ReloadPose;
            player.CrossFade(ReloadPose, 0.5f, true);
            Zooming = false;
            gunState = GunState::Reloading;
            PlaySound(SoundReloadStart);
            break;
        case GunState::Reloading:
            if (!player.GetClip(ReloadPose)) {
                gunState = GunState::Ready;
                break;
            }
            if (player.clip != ReloadPose) player.CrossFade(ReloadPose, 0.5f, true);
            // The magazine is full before the clip has ended. The chamber is not filled here: with
            // AmmoIn 0 the Ready state works the bolt next.
            if (player.GetNormalizedTime(ReloadPose) > 0.8f) {
                gunState = GunState::Ready;
                Refill();
                if (Clip > 0) {
                    player.CrossFade(IdlePose);
                    PlaySound(SoundReloadEnd);
                }
            }
            break;
        default: break;
    }
    TuneRig();
    // The zoom steps through ZoomFOVLists; the scope's HUD pieces are not this rifle's.
    if (!Zooming) {
        ZoomToward(fovTemp);
    } else if (!ZoomFOVLists.empty()) {
        if (IndexZoom >= 0 && IndexZoom < (int)ZoomFOVLists.size()) {
            const float target = ZoomFOVLists[IndexZoom];
            // A narrower view turns more slowly: with MouseSensitive 1, a field of view of 20
            // gives 0.32 and one of 10 gives 0.16.
            MouseSensitiveZoom = MouseSensitive * 0.16f / 10 * target;
            ZoomToward(target);
        } else if (!zoomIndexReported_) {
            zoomIndexReported_ = true;
            ReportIndex(*this, "ZoomFOVLists", IndexZoom, ZoomFOVLists.size(), "the zoom stays where it is");
        }
    }
    FollowTimeScale();
}

// ---- the rifle's sway, every physics step ----

void Gun::UpdateFixedGun() {
    if (!FPSmotor || !Active) return;
    const float step = Time::fixedDeltaTime();
    float v = 0;
    // Half the speed is compared, so the middle sway begins at a speed of 2 and the strong one
    // above 4.
    if (FPSmotor->motor) v = FPSmotor->motor->velocity().magnitude() / 2;
    v = Mathf::Clamp(v, 0.0f, 10.0f);
    float rate = 0, amp = 0.05f;  // standing still: the sniper's normal case
    if (v > 2) {
        rate = 1.4f;
        amp = 0.2f;
    } else if (v >= 1) {
        rate = 1;
        amp = 0.1f;
    }
    const float t = Time::fixedTime();
    // The vertical swing has twice the frequency of the horizontal one, which draws a figure of
    // eight. At rest the rate is 0, so sine is 0 and cosine 1, and the model settles 0.015 above
    // its rest position.
    const Vector3 target = positionTemp + Vector3{amp * std::sin(rate * t * 5) * 0.2f,
                                                  amp * std::cos(rate * t * 10) * 0.3f, 0};
    // Closes part of the gap per step, 8 percent at a step of 0.02 s, so changes of gait and the
    // rise after activation blend in.
    transform()->SetLocalPosition(Vector3::Lerp(transform()->localPosition(), target, step * 4));

    const Vector3 rest = rotationTemp.eulerAngles();
    const Vector3 turn = FPSmotor->rotationDif;
    // The model turns with the look difference and rolls 7 degrees for a sideways direction of 1,
    // always measured from the rest rotation so that no error builds up.
    const Quaternion goal = Quaternion::Euler(rest + Vector3{turn.x, turn.y, FPSmotor->direction.x * 7});
    transform()->SetLocalRotation(Quaternion::Slerp(transform()->localRotation(), goal, step * 3));
}
