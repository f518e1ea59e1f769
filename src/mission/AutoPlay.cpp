#include "mission/AutoPlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/GameManager.h"
#include "core/SaveData.h"
#include "core/Zarn_SaveLoad.h"
#include "gameplay/FPSController.h"
#include "gameplay/Gun.h"
#include "gameplay/GunHanddle.h"
#include "gameplay/Handler.h"
#include "gameplay/LaserPointer.h"
#include "mission/Zarn_GameController.h"
#include "platform/Animation.h"
#include "platform/Application.h"
#include "platform/Debug.h"
#include "platform/GameLifecycle.h"
#include "platform/Input.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "platform/Time.h"
#include "platform/UI.h"

LONGSHOT_COMPONENT(AutoPlay)

void AutoPlay::Reflect(Reflector<AutoPlay>& r) {
    r.field("drive", &AutoPlay::drive).field("giveUpAfter", &AutoPlay::giveUpAfter).min(0).unit("s")
        .field("goal", &AutoPlay::goal);
}

namespace {

// The bot's fingers: one steers, one holds the breath, one taps buttons.
constexpr int kSteerFinger = InputInjection::kFirstPointer;
constexpr int kBreathFinger = InputInjection::kFirstPointer + 1;
constexpr int kTapFinger = InputInjection::kFirstPointer + 2;

// Share of the still uncommanded turn the steering finger asks for each frame: well below 1, so
// that a rig that turns up to twice as far per pixel as assumed, or reads the drag a frame
// late, still settles without swinging.
constexpr float kSteerShare = 0.3f;
// Longest move of the steering finger in one frame, pixels, and how far it strays from where
// it went down before it is lifted and put down again (a swipe stays on the screen).
constexpr float kSteerStepPixels = 40.0f;
constexpr float kSteerReach = 0.3f;  // share of the screen height
// Frames between two taps, so the game shows the effect of one before the next.
constexpr int kTapFrames = 8;
// Frames after a shot before another is tried (the rifle and the controls answer first).
constexpr int kShotFrames = 30;
// The view is this close to the target when the scope goes on and the breath is held, degrees.
constexpr float kScopeWithin = 6.0f;
constexpr float kBreathWithin = 1.5f;
// Frames the crosshair may rest on the body while the bot waits for the head.
constexpr int kHeadPatience = 45;

bool Shown(const Ref<GameObject>& go) { return go && go->activeInHierarchy(); }

bool Alive(const Animator* a) { return a && a->isActiveAndEnabled(); }

float Heading(Vector3 d) { return std::atan2(d.x, d.z) * Mathf::Rad2Deg; }
float Elevation(Vector3 d) { return std::asin(Mathf::Clamp(d.normalized().y, -1.0f, 1.0f)) * Mathf::Rad2Deg; }

bool IsTargetTag(const std::string& tag) { return tag == "Head" || tag == "Enemy"; }
constexpr const char* kPasserByTag = "Pedestrian";

// The active object of that name under root (depth first), or null.
GameObject* FindActive(Transform* root, const char* name) {
    if (!root || !root->gameObject()->activeInHierarchy()) return nullptr;
    if (root->gameObject()->name() == name) return root->gameObject();
    for (int i = 0; i < root->childCount(); ++i)
        if (GameObject* found = FindActive(root->GetChild(i), name)) return found;
    return nullptr;
}

// The first interactable button under a panel whose label reads text (any label when empty).
Button* ButtonIn(GameObject* panel, const std::string& text) {
    if (!panel) return nullptr;
    for (Button* b : panel->GetComponentsInChildren<Button>()) {
        if (!b->IsInteractable()) continue;
        if (text.empty()) return b;
        if (Text* label = b->GetComponentInChildren<Text>(); label && label->text == text) return b;
    }
    return nullptr;
}

}  // namespace

AutoPlay* AutoPlay::Launch(bool drive) {
    GameObject* go = GameObject::Create("AutoPlay");
    Object::DontDestroyOnLoad(go);
    auto* bot = go->AddComponent<AutoPlay>();
    if (bot) {
        bot->drive = drive;
        if (!GameLifecycle::AutoPlayGoal().empty()) bot->goal = GameLifecycle::AutoPlayGoal();
    }
    return bot;
}

bool AutoPlay::ParseGoal(const std::string& goal, int& wantLoss) {
    if (goal == "win") {
        wantLoss = -1;
        return true;
    }
    const std::string prefix = "lose:";
    if (goal.size() <= prefix.size() || goal.compare(0, prefix.size(), prefix) != 0) return false;
    int reason = 0;
    for (size_t i = prefix.size(); i < goal.size(); ++i) {
        if (goal[i] < '0' || goal[i] > '9' || reason > 1000) return false;
        reason = reason * 10 + (goal[i] - '0');
    }
    wantLoss = reason;
    return true;
}

namespace {
const bool kLaunchRegistered = GameLifecycle::OnAutoPlay([](bool drive) { return AutoPlay::Launch(drive) != nullptr; });
}  // namespace

void AutoPlay::Start() {
    started_ = true;
    startedAt_ = std::chrono::steady_clock::now();
    startedGameTime_ = Time::timeAsDouble();
    if (!ParseGoal(goal, wantLoss_)) {
        Debug::LogError("AutoPlay: the goal \"" + goal + "\" is neither \"win\" nor \"lose:N\"; the bot plays to win");
        wantLoss_ = -1;
    }
    // A run asked for an outcome proves what a player gets from it: the player of this run has
    // come this far, as one who picks the mission in the level selection has.
    const int level = GameManager::Instance().CurrentLevel;
    if (drive && !GameLifecycle::AutoPlayGoal().empty() && SaveData::Instance.Level < level) {
        SaveData::Instance.Level = level;
        Zarn_SaveLoad::SaveProgress();
        Debug::Log("AutoPlay: levels up to " + std::to_string(level) + " are open for this run");
    }
    Debug::Log(drive ? "AutoPlay: the bot plays the mission" : "AutoPlay: the bot watches the replayed mission");
}

void AutoPlay::OnDestroy() {
    // A run cut short (--frames, --seconds, a closed window) still gets its line; the exit code
    // stays the caller's.
    if (outcome_.empty() && started_) Finish("unfinished", -1, -1);
}

// ---- what the bot sees ----------------------------------------------------------------------

AutoPlay::Scene AutoPlay::Look() {
    Scene s;
    if (!controller_) controller_ = Ref<Zarn_GameController>(Object::FindObjectOfType<Zarn_GameController>());
    s.controller = controller_.get();
    // The rig in use: the handler's, else the first active one; its parts are found once.
    Handler* h = Handler::Instance;
    FPSController* rig = h && h->Controller && h->Controller->isActiveAndEnabled() ? h->Controller.get() : rig_.get();
    if (!rig || !rig->isActiveAndEnabled()) rig = Object::FindObjectOfType<FPSController>();
    if (rig != rig_.get()) {
        rig_ = Ref<FPSController>(rig);
        view_ = nullptr;
        gun_ = nullptr;
        laser_ = nullptr;
        if (rig) {
            Camera* cam = rig->FPSCamera ? rig->FPSCamera.get() : rig->GetComponentInChildren<Camera>();
            view_ = Ref<Transform>(cam ? cam->transform() : nullptr);
            laser_ = Ref<LaserPointer>(rig->GetComponentInChildren<LaserPointer>());
        }
    }
    if (rig) {
        // The holder may switch rifles: its current one is read every frame.
        if (auto* holder = rig->GetComponent<GunHanddle>(); holder && holder->CurrentGun) gun_ = holder->CurrentGun;
        if (!gun_) gun_ = Ref<Gun>(rig->GetComponentInChildren<Gun>());
    }
    s.rig = rig;
    s.view = view_.get();
    s.gun = gun_.get();
    s.laser = laser_.get();
    if (h && h->Controls) s.controls = h->Controls.get();
    return s;
}

GameObject* AutoPlay::Control(const Scene& s, const char* name) const {
    if (s.controls) return FindActive(s.controls->transform(), name);
    GameObject* canvas = GameObject::Find("Canvas");
    return canvas ? FindActive(canvas->transform(), name) : nullptr;
}

void AutoPlay::CountShots(const Scene& s) {
    if (!s.gun) return;
    if (lastGun_.get() != s.gun) {
        lastGun_ = Ref<Gun>(s.gun);
        lastShot_ = s.gun->lastShotTime();
        return;
    }
    if (s.gun->lastShotTime() != lastShot_) ++shots_;
    lastShot_ = s.gun->lastShotTime();
}

bool AutoPlay::CheckOutcome(const Scene& s) {
    Zarn_GameController* gc = s.controller;
    if (!gc) return false;
    const Game_Dialogues& d = gc->Game_Elements;
    if (Shown(d.LevelComplete) || Shown(d.FinalComplete)) {
        Finish("won", -1, wantLoss_ < 0 ? 0 : 1);
        return true;
    }
    if (!Shown(d.LevelFailed)) return false;
    int reason = -1;
    const std::string shown = d.GameOverText ? d.GameOverText->text : std::string();
    for (size_t i = 0; i < gc->States.size() && reason < 0; ++i)
        if (!shown.empty() && gc->States[i].Reason == shown) reason = (int)i;
    Finish("lost", reason, wantLoss_ >= 0 && reason == wantLoss_ ? 0 : 1);
    return true;
}

int AutoPlay::ObjectivesLeft(const Scene& s) const {
    Zarn_GameController* gc = s.controller;
    Level_Data* lv = gc ? gc->level() : nullptr;
    if (!lv) return 0;
    const int done = std::max(0, gc->FinishCount - 1);
    return std::max(0, (int)lv->Objectives.size() - done);
}

bool AutoPlay::Wanted(const std::string& tag) const {
    return wantLoss_ == 1 ? tag == kPasserByTag : IsTargetTag(tag);
}

void AutoPlay::Finish(const std::string& outcome, int reason, int code) {
    if (drive) ReleaseAll();
    outcome_ = outcome;
    reason_ = reason;
    const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt_).count();
    const double game = Time::timeAsDouble() - startedGameTime_;
    const int level = GameManager::Instance().CurrentLevel;
    if (Handler::Instance) headshots_ = Handler::Instance->Headshot;
    char line[192];
    std::snprintf(line, sizeof line, "autoplay: level %d %s reason %d shots %d headshots %d game %.1f s real %.2f s",
                  level, outcome.c_str(), reason, shots_, headshots_, game, real);
    summary_ = line;
    if (!GameLifecycle::AutoPlayGoal().empty()) summary_ += " goal " + goal;
    Debug::Log("AutoPlay: the mission is over (" + outcome + "); the bot stops");
    Application::PrintLine(summary_);
    if (code >= 0) Application::Quit(code);
}

// ---- the panels in the way --------------------------------------------------------------------

bool AutoPlay::ClearPanels(const Scene& s) {
    GameObject* panel = nullptr;
    std::string label;
    const Handler* h = Handler::Instance;
    if (s.controller && Shown(s.controller->ftuePanel)) {
        panel = s.controller->ftuePanel.get();
        label = "GOT IT";
    } else if (h && Shown(h->Intsructionpanel)) {
        panel = h->Intsructionpanel.get();
    } else if (h && Shown(h->SettingPanel)) {
        panel = h->SettingPanel.get();
    }
    if (!panel) return false;
    ReleaseAll();
    Button* b = ButtonIn(panel, label);
    if (!b && !label.empty()) b = ButtonIn(panel, "");
    if (b) Tap(b->gameObject());
    return true;
}

// ---- the target -------------------------------------------------------------------------------

Animator* AutoPlay::ChooseTarget(const Scene& s) {
    Zarn_GameController* gc = s.controller;
    Level_Data* lv = gc ? gc->level() : nullptr;
    const int objective = gc ? gc->FinishCount - 1 : -1;
    if (Alive(target_.get()) && objective == objective_) return target_.get();
    objective_ = objective;
    target_ = nullptr;

    // The live characters the player may shoot: the level's own first, else any in the scene.
    std::vector<Animator*> live;
    auto gather = [&live, this](const std::vector<Collider*>& colliders) {
        for (Collider* c : colliders) {
            if (c->isTrigger() || !c->isActiveAndEnabled() || !Wanted(c->gameObject()->tag())) continue;
            Animator* a = c->GetComponentInParent<Animator>();
            if (!Alive(a)) continue;
            bool tried = false;
            for (const Ref<Animator>& t : triedPassersBy_) tried = tried || t.get() == a;
            if (tried) continue;
            bool seen = false;
            for (Animator* x : live) seen = seen || x == a;
            if (!seen) live.push_back(a);
        }
    };
    if (lv && lv->LevelObject) gather(lv->LevelObject->GetComponentsInChildren<Collider>());
    if (live.empty()) gather(Object::FindObjectsOfType<Collider>());
    if (live.empty() && !triedPassersBy_.empty()) {
        // Every passer-by has been tried: round again.
        triedPassersBy_.clear();
        gather(Object::FindObjectsOfType<Collider>());
    }
    if (live.empty()) return nullptr;

    // Nearest the current objective's marker, else nearest the middle of the view.
    const Objectives_Info* info =
        lv && objective >= 0 && objective < (int)lv->Objectives.size() ? &lv->Objectives[objective] : nullptr;
    const GameObject* marker = info && info->FinishPoint ? info->FinishPoint.get() : nullptr;
    Animator* best = nullptr;
    float bestScore = Mathf::Infinity;
    for (Animator* a : live) {
        const Vector3 p = a->transform()->position();
        float score;
        if (marker) {
            score = (p - marker->transform()->position()).magnitude();
        } else if (s.view) {
            score = Vector3::Angle(s.view->forward(), p - s.view->position());
        } else {
            score = 0;
        }
        if (score < bestScore) {
            bestScore = score;
            best = a;
        }
    }
    target_ = Ref<Animator>(best);
    targetHead_ = nullptr;
    if (wantLoss_ != 1)
        for (Collider* c : best->GetComponentsInChildren<Collider>())
            if (!c->isTrigger() && c->gameObject()->tag() == "Head") targetHead_ = Ref<Collider>(c);
    onTargetFrames_ = 0;
    return best;
}

bool AutoPlay::AimPoint(Animator* target, Vector3& out) const {
    if (Collider* head = targetHead_.get(); head && head->isActiveAndEnabled() && head->gameObject()->tag() == "Head") {
        out = head->bounds().center;
        return true;
    }
    bool body = false;
    Bounds b;
    for (Collider* c : target->GetComponentsInChildren<Collider>()) {
        const std::string& tag = c->gameObject()->tag();
        if (c->isTrigger() || !c->isActiveAndEnabled() || (wantLoss_ == 1 ? tag != kPasserByTag : tag != "Enemy"))
            continue;
        const Bounds cb = c->bounds();
        if (!body) b = cb;
        b.Encapsulate(cb.min());
        b.Encapsulate(cb.max());
        body = true;
    }
    if (body) out = b.center;
    return body;
}

// ---- steering -----------------------------------------------------------------------------------

bool AutoPlay::FreeSpot(Vector2& out) const {
    const float w = (float)Screen::width(), h = (float)Screen::height();
    static const Vector2 spots[] = {{0.5f, 0.5f},  {0.5f, 0.35f}, {0.5f, 0.65f}, {0.4f, 0.5f},
                                    {0.6f, 0.5f},  {0.4f, 0.35f}, {0.6f, 0.65f}, {0.4f, 0.65f},
                                    {0.6f, 0.35f}, {0.5f, 0.2f},  {0.5f, 0.8f}};
    for (Vector2 spot : spots) {
        const Vector2 p{spot.x * w, spot.y * h};
        if (!InputInjection::LandsOnControl(p)) {
            out = p;
            return true;
        }
    }
    return false;
}

Vector2 AutoPlay::Steer(const Scene& s, Vector3 point) {
    FPSController& rig = *s.rig;
    const Vector3 to = point - s.view->position();
    const Vector3 ahead = s.view->forward();
    // How far the view is off, and what the rig will still turn by itself (its smoothing catching
    // up with the turn already asked for, and the recoil dying away).
    const Vector2 off{Mathf::DeltaAngle(Heading(ahead), Heading(to)), Elevation(to) - Elevation(ahead)};
    const Vector2 coming{rig.yawTarget() - rig.yaw(), rig.pitchTarget() - rig.pitch() - rig.recoil()};
    const Vector2 ask = off - coming;

    const float perUnitX = rig.sensitivityX * rig.sensitivityXMult;
    const float perUnitY = rig.sensitivityY * rig.sensitivityYMult;
    if (perUnitX <= 0 || perUnitY <= 0) return off;
    const float ppu = TouchAxes::pixelsPerUnit();
    Vector2 move{ask.x * kSteerShare * ppu / perUnitX, ask.y * kSteerShare * ppu / perUnitY};
    move.x = Mathf::Clamp(move.x, -kSteerStepPixels, kSteerStepPixels);
    move.y = Mathf::Clamp(move.y, -kSteerStepPixels, kSteerStepPixels);
    if (std::fabs(move.x) < 0.01f && std::fabs(move.y) < 0.01f) return off;

    if (steerLifted_) {
        steerLifted_ = false;
        return off;  // a finger lifted this frame goes down again next frame
    }
    if (!steering_) {
        if (!FreeSpot(steerFrom_)) return off;
        steering_ = true;
        steerAt_ = steerFrom_;
        InputInjection::PointerDown(kSteerFinger, steerAt_);
        return off;
    }
    const Vector2 next = steerAt_ + move;
    if ((next - steerFrom_).magnitude() > kSteerReach * (float)Screen::height()) {
        LiftSteeringFinger();
        steerLifted_ = true;
        return off;
    }
    steerAt_ = next;
    InputInjection::PointerMove(kSteerFinger, steerAt_);
    return off;
}

// ---- touches --------------------------------------------------------------------------------

bool AutoPlay::Tap(GameObject* control) {
    if (!control || tapCooldown_ > 0) return false;
    auto* rect = control->GetComponent<RectTransform>();
    if (!rect) return false;
    if (auto* sel = control->GetComponent<Selectable>(); sel && !sel->IsInteractable()) return false;
    const Vector2 p = rect->screenCenter();
    InputInjection::PointerDown(kTapFinger, p);
    InputInjection::PointerUp(kTapFinger, p);
    tapCooldown_ = kTapFrames;
    return true;
}

void AutoPlay::HoldBreath(GameObject* button, bool hold) {
    if (hold == breathHeld_) return;
    if (!hold) {
        InputInjection::PointerUp(kBreathFinger, breathAt_);
        breathHeld_ = false;
        return;
    }
    auto* rect = button ? button->GetComponent<RectTransform>() : nullptr;
    if (!rect) return;
    breathAt_ = rect->screenCenter();
    InputInjection::PointerDown(kBreathFinger, breathAt_);
    breathHeld_ = true;
}

void AutoPlay::LiftSteeringFinger() {
    if (!steering_) return;
    InputInjection::PointerUp(kSteerFinger, steerAt_);
    steering_ = false;
}

void AutoPlay::ReleaseAll() {
    LiftSteeringFinger();
    HoldBreath(nullptr, false);
}

// ---- the shot ---------------------------------------------------------------------------------

void AutoPlay::Shoot(const Scene& s, Animator* target, Vector2 offBy) {
    Gun* gun = s.gun;
    if (!gun) return;
    if (gun->state() == GunState::Empty) {
        HoldBreath(nullptr, false);
        Tap(Control(s, "ReloadButton"));
        return;
    }
    const float off = std::max(std::fabs(offBy.x), std::fabs(offBy.y));
    if (!gun->Zooming) {
        if (off <= kScopeWithin) Tap(Control(s, "ScopeButton"));
        return;
    }
    HoldBreath(Control(s, "HoldBreathButton"), off <= kBreathWithin);
    if (!s.laser || fireCooldown_ > 0 || gun->state() != GunState::Ready) return;

    // What is under the crosshair now: a live part of a target, and no one else in front of it.
    const std::string& tag = s.laser->Tag;
    Animator* aimed = s.laser->hitcol && Wanted(tag) ? s.laser->hitcol->GetComponentInParent<Animator>() : nullptr;
    if (!Alive(aimed)) {
        onTargetFrames_ = 0;
        return;
    }
    if (wantLoss_ == 1) {
        // A passer-by is a passer-by: any one under the crosshair will do.
    } else {
        if (tag != "Head" && aimed == target && ++onTargetFrames_ < kHeadPatience) return;
        if (tag != "Head" && aimed != target) return;
    }
    if (Tap(Control(s, "FireButton"))) {
        fireCooldown_ = kShotFrames;
        onTargetFrames_ = 0;
        if (wantLoss_ == 1) {
            // Should the shot go past him (a lamp post between), the next try is at someone else.
            triedPassersBy_.push_back(Ref<Animator>(aimed));
            target_ = nullptr;
            objective_ = -2;
        }
    }
}

// ---- the frame ----------------------------------------------------------------------------------

void AutoPlay::LateUpdate() {
    if (!outcome_.empty()) return;
    const Scene s = Look();
    CountShots(s);
    if (Handler::Instance) headshots_ = Handler::Instance->Headshot;
    if (CheckOutcome(s)) return;
    if (giveUpAfter > 0 && Time::timeAsDouble() - startedGameTime_ > giveUpAfter) {
        Finish("unfinished", -1, 1);
        return;
    }
    if (!drive) return;
    if (tapCooldown_ > 0) --tapCooldown_;
    if (fireCooldown_ > 0) --fireCooldown_;
    if (ClearPanels(s)) return;
    // A mission script's loss comes by itself, and the clock runs out on a mission with one
    // objective still open: hands off.
    if (wantLoss_ >= 2 || (wantLoss_ == 0 && ObjectivesLeft(s) <= 1)) {
        ReleaseAll();
        return;
    }
    // The controls hide while a bullet-time shot plays out: hands off until they are back.
    if (!s.rig || !s.view || (s.controls && !s.controls->activeInHierarchy())) {
        ReleaseAll();
        return;
    }
    Animator* target = ChooseTarget(s);
    Vector3 point;
    if (!target || !AimPoint(target, point)) {
        ReleaseAll();
        return;
    }
    const Vector2 off = Steer(s, point);
    Shoot(s, target, off);
}
