#include "gameplay/Move_SlowMo.h"

#include <string>

#include "core/GameManager.h"
#include "core/PlayerOptions.h"
#include "gameplay/Handler.h"
#include "gameplay/Wanderer.h"
#include "platform/Animation.h"
#include "platform/Audio.h"
#include "platform/Debug.h"
#include "platform/FollowCamera.h"
#include "platform/Navigation.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "platform/Time.h"
#include "town/DeathWatch.h"
#include "town/RagDollHandler.h"

LONGSHOT_COMPONENT(Move_SlowMo)

namespace {

// The time-scale ladder of one shot.
constexpr float kScaleCameraShown = 0.4f;
constexpr float kScaleBulletLeaves = 0.03f;
constexpr float kScaleFirstThreshold = 0.035f;
constexpr float kScaleSecondThreshold = 0.06f;
constexpr float kScaleHit = 0.2f;

constexpr float kUnitsPerStep = 500;   // steptocover x this = units per second of game time
constexpr float kLookAhead = 1;        // length of the hit ray, units
constexpr float kHitImpulse = 2;       // push of a struck body part, N·s
constexpr float kContactForce = 50;    // push of a body part the bullet touched, N

// One step of the ladder, as the player's options want it (shorter with reduced motion).
void SlowTime(float designed) { Time::SetTimeScale(PlayerOptions::Load().SlowMotionScale(designed)); }

// Gives the kill signal: switches the character's state machine off. True when the character
// was alive until now (one without a state machine cannot be told dead and counts as alive).
bool Kill(Animator* anim) {
    if (!anim) return true;
    const bool alive = !KillSignalSeen(*anim);
    anim->SetEnabled(false);
    return alive;
}

// A pedestrian shot dead loses the mission; its agent, when it has one, goes with it. The
// walkers of a pedestrian network have no agent, and shooting one loses the mission all the same.
void LoseForPedestrian(GameObject* part, bool alive) {
    if (!alive || !part->CompareTag("Pedestrian")) return;
    if (NavAgent* agent = part->GetComponentInParent<NavAgent>()) Destroy(agent);
    GameManager::Instance().GameLoose(1);
}

}  // namespace

// pointtomove is the rifle's to set when it fires; it is listed so that a bullet placed in a
// scene by hand (a close-up test scene) can be given its goal.
void Move_SlowMo::Reflect(Reflector<Move_SlowMo>& r) {
    r.field("Anim", &Move_SlowMo::Anim)
        .field("steptocover", &Move_SlowMo::steptocover).min(0)
        .field("pointtomove", &Move_SlowMo::pointtomove)
        .field("Renderer", &Move_SlowMo::Renderer)
        .field("CameraAnim", &Move_SlowMo::CameraAnim)
        .field("_Camera", &Move_SlowMo::_Camera)
        .field("BackSheels", &Move_SlowMo::BackSheels)
        .field("BulletLow", &Move_SlowMo::BulletLow)
        .field("BloodParticles", &Move_SlowMo::BloodParticles)
        .field("mask", &Move_SlowMo::mask)
        .field("Source", &Move_SlowMo::Source);
}

Handler* Move_SlowMo::handler() {
    if (Handler::Instance) return Handler::Instance;
    if (!reportedNoHandler_) {
        reportedNoHandler_ = true;
        Debug::LogError("Move_SlowMo on '" + name() +
                        "': no Handler in the scene; the thresholds, the counts and the controls are left alone");
    }
    return nullptr;
}

void Move_SlowMo::ReportMissingReferences() {
    struct Required {
        bool set;
        const char* field;
        const char* consequence;
    };
    const Required required[] = {
        {(bool)pointtomove, "pointtomove", "the shot ends where it starts"},
        {(bool)Anim, "Anim", "the bullet rig does not animate"},
        {(bool)Renderer, "Renderer", "no flying bullet is shown"},
        {(bool)CameraAnim, "CameraAnim", "the bullet camera does not orbit"},
        {(bool)_Camera, "_Camera", "the shot has no bullet camera"},
        {(bool)BulletLow, "BulletLow", "no low-detail bullet is hidden"},
        {(bool)BloodParticles, "BloodParticles", "a hit spills no blood"},
        {(bool)Source, "Source", "the flight is silent"},
    };
    for (const Required& r : required) {
        bool reported = false;
        RequireReference(r.set, reported, *this, "Move_SlowMo", r.field, r.consequence);
    }
}

void Move_SlowMo::Start() {
    ReportMissingReferences();
    steptocover = 0.65f;
    if (_Camera) {
        _Camera->SetActive(false);
        orbitOffset_ = _Camera->transform()->localPosition();
    }
    StartPoint = transform()->position();
    StartSequence(PhaseSequence());
    if (Handler* h = handler()) h->BulletCamera = _Camera;
    bulletDirection = transform()->forward();
    // Without a goal the distance is 0: the first frame ends the shot and gives the controls back.
    dis = pointtomove ? Vector3::Distance(StartPoint, pointtomove->position()) : 0;
}

Sequence Move_SlowMo::PhaseSequence() {
    if (_Camera) _Camera->SetActive(true);
    SlowTime(kScaleCameraShown);
    if (Anim) Anim->SetBool("First", true);
    co_await Wait(0.2f);

    if (Handler* h = handler(); h && h->GunView) h->GunView->gameObject()->SetActive(false);
    startmove = true;
    if (Source) Source->SetEnabled(true);
    if (CameraAnim) CameraAnim->SetEnabled(true);
    SlowTime(kScaleBulletLeaves);
    if (Anim) Anim->speed = 3;
    if (Renderer) Renderer->SetActive(true);
    co_await Wait(0.2f);

    HideBackSheel(0);
    HideBackSheel(1);
    if (BulletLow) BulletLow->SetActive(false);
}

Sequence Move_SlowMo::SecondPhase() {
    HideBackSheel(0);
    HideBackSheel(1);
    SlowTime(kScaleFirstThreshold);
    Debug::Log("Here2");
    if (Anim) {
        Anim->speed = 10;
        Anim->SetBool("Second", true);
    }
    co_await Wait(0.5f);
}

Sequence Move_SlowMo::ThirdPhase() {
    co_await Wait(0.05f);
    Debug::Log("Here1");
    if (Anim) Anim->SetBool("third", true);
    SlowTime(kScaleSecondThreshold);
    if (CameraAnim) CameraAnim->SetEnabled(false);
    DetachCamera();
}

void Move_SlowMo::Update() {
    // An ending has already run this frame (a contact in the physics step): nothing more.
    if (gameObject()->destroyRequested()) return;
    Transform* self = transform();
    Dis = Vector3::Distance(StartPoint, self->position());

    if (startmove) {
        float step = steptocover * Time::deltaTime() * kUnitsPerStep;
        if (pointtomove)
            self->SetPosition(Vector3::MoveTowards(self->position(), pointtomove->position(), step));
        else  // the goal has gone (its object was removed): fly on along the line of fire
            self->SetPosition(self->position() + bulletDirection * step);
    }

    if (Handler* h = handler()) {
        if (Dis >= h->firstDistance && one) {
            StartSequence(SecondPhase());
            one = false;
            two = true;
        }
        if (Dis >= h->Second && two) {
            StartSequence(ThirdPhase());
            two = false;
        }
    }

    RaycastHit hit;
    if (once && Physics::Raycast(self->position(), self->forward(), hit, kLookAhead, (uint32_t)mask))
        ResolveHit(hit);

    // Runs in the frame of a hit too: when both come together the controls are back at once.
    if (Dis >= dis) {
        EndShot(Ending::DistanceCovered);
        if (Handler* h = handler()) h->Controlling();
        Destroy(gameObject());
    }
}

void Move_SlowMo::ResolveHit(const RaycastHit& hit) {
    once = false;
    SlowTime(kScaleHit);
    EndShot(Ending::Hit);
    GameObject* struck = hit.transform ? hit.transform->gameObject() : nullptr;
    if (!struck) {
        Destroy(gameObject());
        return;
    }

    const bool alive = Kill(struck->GetComponentInParent<Animator>());
    LoseForPedestrian(struck, alive);

    if (Handler* h = handler()) h->ReturnToNormalTime();
    if (CameraAnim) CameraAnim->SetEnabled(false);

    if (Rigidbody* body = hit.rigidbody.get()) {
        CountKill(struck, true, alive);
        if (BloodParticles) Instantiate(BloodParticles, hit.point, Quaternion::identity(), struck->transform());
        if (Wanderer* w = struck->GetComponentInParent<Wanderer>()) w->EnableRigidBody(true);
        if (RagDollHandler* ragdoll = struck->GetComponentInParent<RagDollHandler>()) ragdoll->EnableRigidBody(true);
        body->AddForceAtPosition((hit.point - StartPoint).normalized() * kHitImpulse, hit.point, ForceMode::Impulse);
        HandCameraTo(struck->transform());
    }
    Destroy(gameObject());
}

void Move_SlowMo::CountKill(GameObject* part, bool hasBody, bool alive) {
    if (!alive || !hasBody) return;
    if (part->CompareTag("Head")) {
        if (Handler* h = handler()) h->Headshot += 1;
        GameManager::Instance().TaskComplete();
    } else if (part->CompareTag("Enemy")) {
        if (NavAgent* agent = part->GetComponentInParent<NavAgent>()) Destroy(agent);
        GameManager::Instance().TaskComplete();
    }
}

void Move_SlowMo::OnCollisionEnter(const Collision& collision) {
    if (gameObject()->destroyRequested()) return;
    GameObject* other = collision.gameObject.get();
    if (!other) return;
    if (other->layer() == Physics::kCharacterLayer) {
        if (!once) return;
        ResolveCharacterContact(collision);
        return;
    }
    EndShot(Ending::Obstacle);
    if (Handler* h = handler()) h->Check();
    if (_Camera) Destroy(_Camera.get());
    Destroy(gameObject());
}

// The contact path of a character. The ray usually resolves a hit first; when it did not,
// this one completes the target's task (or loses the mission for a pedestrian) itself, so a
// kill is counted once whichever path sees it.
void Move_SlowMo::ResolveCharacterContact(const Collision& collision) {
    GameObject* other = collision.gameObject.get();
    once = false;
    EndShot(Ending::CharacterContact);
    if (BloodParticles && !collision.contacts.empty())
        Instantiate(BloodParticles, collision.contacts[0].point, Quaternion::identity(), other->transform());
    SlowTime(kScaleHit);

    const bool alive = Kill(other->transform()->root()->gameObject()->GetComponent<Animator>());
    LoseForPedestrian(other, alive);
    CountKill(other, (bool)collision.rigidbody, alive);

    if (collision.rigidbody) collision.rigidbody->AddForce(bulletDirection * kContactForce, ForceMode::Force);
    if (Handler* h = handler()) h->ReturnToNormalTime();
    if (CameraAnim) CameraAnim->SetEnabled(false);
    HandCameraTo(other->transform());
    Destroy(gameObject());
}

void Move_SlowMo::HideBackSheel(size_t index) {
    if (index >= BackSheels.size()) {
        if (reportedBackSheels_) return;
        reportedBackSheels_ = true;
        Debug::LogError("Move_SlowMo on '" + name() + "': BackSheels has no entry " + std::to_string(index) +
                        " (it holds " + std::to_string(BackSheels.size()) + "); that part stays as it is");
        return;
    }
    if (MeshRenderer* part = BackSheels[index].get()) part->gameObject()->SetActive(false);
}

void Move_SlowMo::DetachCamera() {
    if (_Camera && _Camera->transform()->parent()) _Camera->transform()->SetParent(nullptr, true);
}

void Move_SlowMo::HandCameraTo(Transform* target) {
    if (!_Camera) return;
    DetachCamera();
    cameraHandedOver_ = true;
    if (SmoothFollow* follow = _Camera->GetComponent<SmoothFollow>())
        follow->target = target;
    else
        Debug::LogError("Move_SlowMo on '" + name() + "': the bullet camera has no SmoothFollow; it stays where it is");
}

void Move_SlowMo::EndShot(Ending how) {
    if (ending_ == Ending::None) ending_ = how;
    // A phase still waiting must not step the time scale after the ending.
    StopAllSequences();
}

// The orbit clip of the bullet camera: one turn round the line of flight per loop of
// CameraAnim's state, from where the template puts the camera, looking a little ahead of the
// bullet so the goal stays in view. The camera keeps the bullet's up, so the horizon stays level.
void Move_SlowMo::LateUpdate() {
    if (!_Camera || !CameraAnim) return;
    Transform* cam = _Camera->transform();
    Transform* self = transform();
    if (cam->parent() != self) return;
    float turns = CameraAnim->GetCurrentStateInfo().normalizedTime;
    cam->SetLocalPosition(Quaternion::AngleAxis(turns * 360.0f, Vector3::forward()) * orbitOffset_);
    float ahead = orbitOffset_.magnitude() * 0.5f;
    cam->LookAt(self->position() + self->forward() * ahead, self->up());
}

void Move_SlowMo::OnDestroy() {
    if (ending_ == Ending::None) {
        ending_ = Ending::Removed;
        // While the scene itself is going there is nothing to give back.
        Handler* h = Handler::Instance;
        if (h && !h->gameObject()->destroyRequested()) h->Controlling();
    }
    if (_Camera && !cameraHandedOver_ && !_Camera->transform()->IsChildOf(transform())) Destroy(_Camera.get());
}
