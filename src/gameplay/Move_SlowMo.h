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
class MeshRenderer;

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
    void OnCollisionEnter(const Collision& collision) override;

    /// The phase sequences.
    Sequence PhaseSequence();
    Sequence SecondPhase();
    Sequence ThirdPhase();

    static void Reflect(Reflector<Move_SlowMo>& r);

    /// True once the hit has been resolved.
    bool resolved() const { return !once; }

private:
    bool one = true;
    bool two = false;
    bool once = true;
    Vector3 bulletDirection;
    float dis = 0;
};
