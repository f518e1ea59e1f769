// The shooter input of the rig: the look drag, the fire, reload, scope and hold-breath buttons,
// the aim snapshot taken when fire is touched, and the 5-second button lock after a shot.
#pragma once
#include <memory>
#include <string>

#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Sequence.h"

class Animator;
class AudioClip;
class AudioSource;
class Button;
class FPSController;
class GunHanddle;
class LaserPointer;
class Slider;

/// Turns touch input into rig and rifle commands; its public handlers are bound to the HUD buttons.
class FPSInputController : public Behaviour {
public:
    // The aim state: filled by the snapshot at each fire, read by the rifle.
    Ref<LaserPointer> Laserpoint;   ///< the aim ray
    Ref<Transform> poionttomove;    ///< runtime: the aimed collider at the last fire
    std::string Tag;                ///< runtime: the aimed tag at the last fire
    Ref<Animator> Anim;             ///< runtime: the last aimed character's state machine
    Ref<Slider> Slide;              ///< the zoom slider (the scoped field of view)

    // The controls.
    Ref<AudioSource> Source;                 ///< plays zoomclip
    std::shared_ptr<const AudioClip> zoomclip;  ///< the scope sound

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;

    /// The fire button: aim snapshot, shot, button lock.
    void OnShoot();
    /// The reload button: reload, then the button lock.
    void OnReload();
    /// The button lock: the three buttons are not interactable for 5 s of game time, then
    /// have their earlier states back. A shot or reload during a lock restarts its 5 s.
    Sequence StartReload();
    /// The scope button: toggles the scope and plays the scope sound.
    void OnZoom();
    /// Hold-breath button pressed / released. With the toggle option a press holds the breath
    /// or lets it go, and a release does nothing.
    void OnHoldBreath();
    void OnHoldBreathRelease();
    /// Change handler of the zoom slider (the rifle reads the slider itself).
    void OnSliderChangeForZoom();
    /// Copies the aim ray's findings into the aim state (the first step of OnShoot).
    void TakeAimSnapshot();
    static void Reflect(Reflector<FPSInputController>& r);

private:
    Ref<GunHanddle> gunHanddle;
    Ref<FPSController> FPSmotor;
    Ref<Button> aimButton;
    Ref<Button> reloadButton;
    Ref<Button> fireButton;
    SequenceHandle reloadSequence;

public:
    /// True while the button lock runs.
    bool buttonsLocked() const { return locked_; }
    /// True while a tap (toggle option) holds the breath.
    bool breathLatched() const { return breathLatched_; }

private:
    void LockButtons();
    // Makes the three buttons not interactable.
    void ChangeButtonsState();
    // Gives the three buttons the states they had when the lock began.
    void UnlockButtons();
    bool locked_ = false;
    bool interactableBeforeLock_[3] = {true, true, true};
    // Breathes again and forgets a tap's hold.
    void LetBreathGo();
    bool breathLatched_ = false;
};
