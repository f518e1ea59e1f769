// The autoplay bot (--autoplay): plays the loaded mission the way a person does, through the
// touch controls only. It reads what a player sees and knows (the current objective and its
// marker, the view, what lies under the crosshair, the rifle's state, where the HUD buttons
// are) and acts by injected touches alone: swipes that turn the view, taps on the scope, fire
// and reload buttons, a held hold-breath button, the tutorial's "GOT IT". It stops at the
// outcome panel and prints one summary line. Asked for a loss (--autoplay-goal lose:N), it
// brings that one about the way a careless player would: it lets the clock run out with one
// objective left, shoots a passer-by, or keeps its hands off while a mission script's loss
// comes by itself.
#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Reflect.h"

class Animator;
class Collider;
class FPSController;
class Gun;
class LaserPointer;
class Zarn_GameController;

/// The bot. With drive off it only watches the mission and reports (the replay of a recorded
/// run of it: the log plays the input, the bot ends the run where it ended).
class AutoPlay : public Behaviour {
public:
    /// True: plays; false: only watches and reports.
    bool drive = true;
    /// Game seconds after which the bot gives up on a mission that has not ended.
    float giveUpAfter = 300;
    /// What the bot is to bring about: "win", or "lose:N" for the loss with failure reason N
    /// (0 time up, 1 a passer-by shot, 2 and up a mission script's own loss).
    std::string goal = "win";

    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

    /// Makes the bot object for the loaded mission (kept across scene loads).
    static AutoPlay* Launch(bool drive);

    /// What the run came to, once it ended: "won", "lost" or "unfinished"; empty before.
    const std::string& outcome() const { return outcome_; }
    /// The failure reason shown on the failure panel (its index in the controller's States), -1 on a win.
    int reasonIndex() const { return reason_; }
    /// Shots the rifle fired.
    int shots() const { return shots_; }
    /// The summary line (empty before the end).
    const std::string& summary() const { return summary_; }
    /// The loss the goal asks for (its reason), or -1 when the goal is a win.
    int wantedLoss() const { return wantLoss_; }
    /// Reads a goal text: true with the reason of "lose:N" (or -1 for "win") in wantLoss; false
    /// when the text is neither.
    static bool ParseGoal(const std::string& goal, int& wantLoss);

    static void Reflect(Reflector<AutoPlay>& r);

private:
    // What the bot reads of the mission each frame.
    struct Scene {
        Zarn_GameController* controller = nullptr;
        FPSController* rig = nullptr;
        Transform* view = nullptr;  // the rig's view camera
        Gun* gun = nullptr;
        LaserPointer* laser = nullptr;
        GameObject* controls = nullptr;
    };
    Scene Look();
    // What Look found last: the scene's parts are looked up again only when they go away.
    Ref<Zarn_GameController> controller_;
    Ref<FPSController> rig_;
    Ref<Gun> gun_;
    Ref<LaserPointer> laser_;
    Ref<Transform> view_;
    bool CheckOutcome(const Scene& s);
    /// Objectives of the mission not done yet (0 when nothing is known).
    int ObjectivesLeft(const Scene& s) const;
    /// Tags of what the bot shoots at: the target's parts, or a passer-by when that is the goal.
    bool Wanted(const std::string& tag) const;
    /// Prints the line and, with a code of 0 or more, ends the run with it.
    void Finish(const std::string& outcome, int reason, int code);
    void CountShots(const Scene& s);
    bool ClearPanels(const Scene& s);
    Animator* ChooseTarget(const Scene& s);
    bool AimPoint(Animator* target, Vector3& out) const;
    Vector2 Steer(const Scene& s, Vector3 point);
    void Shoot(const Scene& s, Animator* target, Vector2 offBy);

    // Touches.
    GameObject* Control(const Scene& s, const char* name) const;
    bool Tap(GameObject* control);
    void HoldBreath(GameObject* button, bool hold);
    void LiftSteeringFinger();
    void ReleaseAll();
    bool FreeSpot(Vector2& out) const;

    std::string outcome_;
    std::string summary_;
    int reason_ = -1;
    int wantLoss_ = -1;
    int shots_ = 0;
    int headshots_ = 0;  // the handler's count as last seen (the handler may go first at the end)
    bool started_ = false;
    float lastShot_ = 0;
    Ref<Gun> lastGun_;
    std::chrono::steady_clock::time_point startedAt_;
    double startedGameTime_ = 0;

    Ref<Animator> target_;
    std::vector<Ref<Animator>> triedPassersBy_;  // passers-by a shot went past: others are tried first
    Ref<Collider> targetHead_;  // the target's collider tagged "Head", when it has one
    int objective_ = -1;
    int tapCooldown_ = 0;     // frames before the next tap
    int fireCooldown_ = 0;    // frames before the next shot may be tried
    int onTargetFrames_ = 0;  // frames the crosshair has been on the target's body
    bool steering_ = false;
    Vector2 steerFrom_, steerAt_;
    bool steerLifted_ = false;  // lifted this frame: press again next frame
    bool breathHeld_ = false;
    Vector2 breathAt_;
};
