// The bullet-time bullet: flies to the aimed body part in slow motion with a camera riding along,
// steps the time scale through its ladder, resolves the hit once, and hands the camera over to
// follow the falling body.
#pragma once
#include <vector>

#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Sequence.h"

class Animator;
class AudioSource;
class Handler;
class MeshRenderer;
struct RaycastHit;

/// Component on the bullet template. The rifle sets pointtomove before the first update.
class Move_SlowMo : public Behaviour {
public:
    Vector3 StartPoint;                 ///< position at start; distances are measured from here
    Ref<Animator> Anim;                 ///< the bullet rig ("First", "Second", "third")
    float steptocover = 0.65f;          ///< speed factor: steptocover x 500 units/s of game time
    Ref<Transform> pointtomove;         ///< the goal: the aimed collider's transform
    bool startmove = false;
    Ref<GameObject> Renderer;           ///< the flying bullet model
    Ref<Animator> CameraAnim;           ///< the camera's orbit
    Ref<GameObject> _Camera;            ///< the bullet camera (carries SmoothFollow)
    std::vector<Ref<MeshRenderer>> BackSheels;  ///< the two cartridge parts
    float Dis = 0;                      ///< distance flown so far
    Ref<GameObject> BulletLow;          ///< low-detail bullet before the flight
    Prefab BloodParticles;              ///< blood at the hit point
    int mask = -1;                     ///< layers seen by the look-ahead ray
    Ref<AudioSource> Source;            ///< flight sound

    void Start() override;
    void Update() override;
    /// Rides the camera round the line of flight while it is still on the bullet.
    void LateUpdate() override;
    void OnCollisionEnter(const Collision& collision) override;
    /// A bullet taken away before any ending (the rifle's removal timer) still gives the
    /// controls and the normal time back, and a camera left behind goes with it.
    void OnDestroy() override;

    /// The phase sequences.
    Sequence PhaseSequence();
    Sequence SecondPhase();
    Sequence ThirdPhase();

    static void Reflect(Reflector<Move_SlowMo>& r);

    /// How a shot ended; the first ending is kept.
    enum class Ending {
        None,             ///< still flying
        Hit,              ///< the look-ahead ray struck something
        CharacterContact, ///< the bullet touched a character's collider
        Obstacle,         ///< the bullet touched something that is not a character
        DistanceCovered,  ///< the bullet flew the whole aimed distance
        Removed,          ///< destroyed from outside before any of the above
    };

    /// True once the hit has been resolved.
    bool resolved() const { return !once; }
    /// The first ending the shot took.
    Ending ending() const { return ending_; }
    /// True once the bullet has flown past Handler.firstDistance.
    bool firstThresholdPassed() const { return !one; }
    /// True once the bullet has flown past Handler.Second.
    bool secondThresholdPassed() const { return !one && !two; }
    /// Distance from the start point to the goal, taken at start.
    float aimedDistance() const { return dis; }

private:
    Handler* handler();
    void ReportMissingReferences();
    void ResolveHit(const RaycastHit& hit);
    void ResolveCharacterContact(const Collision& collision);
    void CountKill(GameObject* part, bool hasBody, bool alive);
    void HideBackSheel(size_t index);
    void DetachCamera();
    void HandCameraTo(Transform* target);
    void EndShot(Ending how);

    bool one = true;
    bool two = false;
    bool once = true;
    Vector3 bulletDirection;
    float dis = 0;

    Ending ending_ = Ending::None;
    bool cameraHandedOver_ = false;   // the camera follows a struck body and outlives the bullet
    Vector3 orbitOffset_;             // the camera's place on the bullet in the template
    bool reportedNoHandler_ = false;
    bool reportedBackSheels_ = false;
};
