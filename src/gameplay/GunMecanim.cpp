/*
 * Runs the rifle's fire cycle as a state machine that UpdateGun advances one step per call, paced
 * by how far the animator's current pose has played. Ready with an empty chamber goes to Bolt,
 * which takes one cartridge from Clip and returns to Ready with AmmoIn at 1. Ready with an empty
 * chamber and an empty Clip goes to Empty, from where ReloadAfterEmpty leads to Reloading or back
 * to Ready. After the state step the same call refreshes the scope HUD and the field of view.
 */
#include "gameplay/GunMecanim.h"

#include "core/GameManager.h"
#include "gameplay/FPSController.h"
#include "gameplay/FPSInputController.h"
#include "gameplay/Handler.h"
#include "platform/Animation.h"
#include "platform/Render.h"
#include "platform/Time.h"
#include "platform/UI.h"

LONGSHOT_COMPONENT(GunMecanim)

void GunMecanim::Reflect(Reflector<GunMecanim>& r) {
    r.base<Gun>().field("animator", &GunMecanim::animator);
}

void GunMecanim::Start() {
    TakeRestingView();  // the rifle holder may have handed the scope camera over since creation
    if (!animator) animator = GetComponent<Animator>();
    // Clip and AmmoIn have to be set before the UpdateGun call below: a full clip and an empty
    // chamber are what make it work the bolt.
    Clip = ClipSize = GameManager::Instance().ClipSize;
    AmmoIn = 0;
    UpdateGun();  // works the bolt: the first cartridge is chambered
    // Adds the chambered round back. With a ClipSize of 5 the bolt leaves Clip at 4, and the
    // counter shows 5.
    ShowCounter(Clip + 1);
}

void GunMecanim::ShootAnimation() { SetTrigger("Shoot"); }

void GunMecanim::SetTrigger(const char* name) const {
    if (animator) animator->SetTrigger(name);
}

Sequence GunMecanim::ReloadAfterEmpty() {
    co_await Wait(0.5f);
    // Tested after the pause, so ammunition gained during that half second still leads to a
    // reload.
    if (AmmoPack > 0 || InfinityAmmo) {
        SetTrigger("Reload");
        Zooming = false;
        gunState = GunState::Reloading;
        PlaySound(SoundReloadStart);
    } else {
        gunState = GunState::Ready;  // still empty: back to 3 on the next frame, silently
    }
}

void GunMecanim::UpdateGun() {
    HideGunStep();
    if (!animator || !Active) return;
    const AnimatorStateInfo current = animator->GetCurrentStateInfo(0);
    switch (gunState) {
        case GunState::Ready:
            if (AmmoIn > 0) break;
            if (Clip <= 0) {
                gunState = GunState::Empty;
                break;
            }
            SetTrigger("Bolt");
            gunState = GunState::Bolt;
            BoltKick();
            PlaySound(SoundBoltStart);
            // Shown before the cartridge leaves Clip, so the one on its way to the chamber is
            // counted: with Clip at 3 the counter shows 3 and Clip becomes 2.
            ShowCounter(Clip);
            Clip -= 1;
            break;
        case GunState::Cooling:
            if (Time::time() >= cooldowntime + CooldownTime) gunState = GunState::Ready;
            break;
        case GunState::Bolt:
            if (!current.IsName(BoltPose)) break;
            // The pose stays past BoltTime for many frames; without boltout a case would fly out
            // on each of them.
            if (current.normalizedTime > BoltTime && Shell && ShellSpawn && !boltout) {
                EjectCase();
                boltout = true;
                if (FPSmotor && Zooming) {
                    FPSmotor->CameraForceRotation({0, 0, -5});
                    FPSmotor->Stun(0.1f);
                }
            }
            if (current.normalizedTime > 0.9f) {
                // Must be set together with Ready: Ready with AmmoIn at 0 would work the bolt
                // again and use up another cartridge.
                AmmoIn = 1;
                gunState = GunState::Ready;
                PlaySound(SoundBoltEnd);
            }
            break;
        case GunState::Empty:
            // Started once per empty spell; a deactivation ends it, so it starts again after one.
            if (!Sequences::IsRunning(emptyWait_)) emptyWait_ = StartSequence(ReloadAfterEmpty());
            break;
        case GunState::Reloading:
            SetTrigger("Reload");
            if (current.IsName(ReloadPose) && current.normalizedTime > 0.8f) {
                gunState = GunState::Ready;
                Refill();  // the counter shows the new magazine at the next bolt
                if (Clip >= 1) {
                    // The trigger is set on each frame of this state, so one may still be pending
                    // here and would start the reload pose again.
                    animator->ResetTrigger("Reload");
                    PlaySound(SoundReloadEnd);
                }
            }
            break;
        default: break;
    }
    TuneRig();
    ScopeHud();
    FollowTimeScale();
}

void GunMecanim::ScopeHud() {
    Handler* h = Handler::Instance;
    if (!Zooming) {
        if (h) {
            if (h->Crosshair) h->Crosshair->SetEnabled(false);
            if (h->SmallCrosshair) h->SmallCrosshair->SetEnabled(true);
            if (h->HoldBreath) h->HoldBreath->SetActive(false);
            if (h->Slide) h->Slide->gameObject()->SetActive(false);
            if (h->ReloadButton) h->ReloadButton->SetActive(true);
        }
        ZoomToward(fovTemp);
        return;
    }
    // Without zoom steps the HUD and the field of view stay as they are.
    if (ZoomFOVLists.empty()) return;
    if (h) {
        if (h->Crosshair) h->Crosshair->SetEnabled(true);
        if (h->HoldBreath) h->HoldBreath->SetActive(true);
        if (h->Slide) h->Slide->gameObject()->SetActive(true);
        if (h->SmallCrosshair) h->SmallCrosshair->SetEnabled(false);
        if (h->ReloadButton) h->ReloadButton->SetActive(false);
    }
    // The slider's value is the scoped field of view; the look slows in proportion to it.
    Slider* slider = fPSInputController ? fPSInputController->Slide.get() : nullptr;
    if (!slider) return;
    // With MouseSensitive at 10, a slider value of 20 gives 10 * 0.16 / 10 * 20 = 3.2, and a value
    // of 5 gives 0.8.
    MouseSensitiveZoom = MouseSensitive * 0.16f / 10 * slider->value();
    ZoomToward(slider->value());
}
