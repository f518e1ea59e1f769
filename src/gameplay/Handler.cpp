#include "gameplay/Handler.h"

#include "gameplay/FPSController.h"
#include "platform/Audio.h"
#include "platform/Render.h"
#include "platform/UI.h"

LONGSHOT_COMPONENT(Handler)

Handler* Handler::Instance = nullptr;

void GunTextures::Reflect(Reflector<GunTextures>& r) {
    r.field("GunMaterials", &GunTextures::GunMaterials).field("Rend", &GunTextures::Rend);
}

void LevelWanderPoints::Reflect(Reflector<LevelWanderPoints>& r) {
    r.field("RandomPointsTomove", &LevelWanderPoints::RandomPointsTomove)
        .field("SpwanNumber", &LevelWanderPoints::SpwanNumber)
        .min(0);
}

void MinMaxMove::Reflect(Reflector<MinMaxMove>& r) {
    r.field("minX", &MinMaxMove::minX).range(-360, 360).unit("deg")
        .field("maxX", &MinMaxMove::maxX).range(-360, 360).unit("deg")
        .field("minY", &MinMaxMove::minY).range(-90, 90).unit("deg")
        .field("maxY", &MinMaxMove::maxY).range(-90, 90).unit("deg");
}

void Handler::Reflect(Reflector<Handler>& r) {
    r.field("levelKills", &Handler::levelKills)
        .field("Crosshair", &Handler::Crosshair)
        .field("SmallCrosshair", &Handler::SmallCrosshair)
        .field("Controls", &Handler::Controls)
        .field("Ammo", &Handler::Ammo)
        .field("GunView", &Handler::GunView)
        .field("Weapons", &Handler::Weapons)
        .field("Slide", &Handler::Slide)
        .field("HoldBreath", &Handler::HoldBreath)
        .field("Presid", &Handler::Presid)
        .field("Points", &Handler::Points)
        .field("Materials", &Handler::Materials)
        .field("Movement", &Handler::Movement)
        .field("Controller", &Handler::Controller)
        .field("ReloadButton", &Handler::ReloadButton)
        .field("TrafficSpawner", &Handler::TrafficSpawner)
        .field("TrafficManager", &Handler::TrafficManager)
        .field("Sfx_sound", &Handler::Sfx_sound)
        .field("MusicOn", &Handler::MusicOn)
        .field("MusicOff", &Handler::MusicOff)
        .field("Sensitivity_Val", &Handler::Sensitivity_Val)
        .field("SoundOn", &Handler::SoundOn)
        .field("SoundOff", &Handler::SoundOff)
        .field("SettingPanel", &Handler::SettingPanel)
        .field("Controller1", &Handler::Controller1)
        .field("Intsructionpanel", &Handler::Intsructionpanel)
        .field("InstructionText", &Handler::InstructionText)
        .field("TextString", &Handler::TextString)
        .method("ControlsOff", &Handler::ControlsOff)
        .method("ReturnToNormalTime", &Handler::ReturnToNormalTime)
        .method("Waiting", &Handler::Waiting)
        .method("Check", &Handler::Check)
        .method("Controlling", &Handler::Controlling)
        .method("OnSettingButton", &Handler::OnSettingButton)
        .method("OnColse", &Handler::OnColse)
        .method("OnSoundOff", &Handler::OnSoundOff)
        .method("OnsoundOn", &Handler::OnsoundOn)
        .method("OnMusicOff", &Handler::OnMusicOff)
        .method("OnMusicOn", &Handler::OnMusicOn)
        .method("OnSliderChangeVal", &Handler::OnSliderChangeVal)
        .method("OnInstructionClick", &Handler::OnInstructionClick)
        .method("OnInstructionClose", &Handler::OnInstructionClose);
}

// Skeleton: the behaviour is filled in by the handler's own change.
void Handler::Awake() { Instance = this; }
void Handler::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}
void Handler::Start() {}
void Handler::assignNextPoint(int, GameObject*) {}
void Handler::BulletAmmoShow(int, int) {}
void Handler::ControlsOff() {}
void Handler::ReturnToNormalTime() {}
void Handler::Waiting() {}
void Handler::Check() {}
Sequence Handler::ConrolOn() { co_return; }
void Handler::Controlling() {}
void Handler::OnSettingButton() {}
void Handler::OnColse() {}
void Handler::OnSoundOff() {}
void Handler::OnsoundOn() {}
void Handler::OnMusicOff() {}
void Handler::OnMusicOn() {}
void Handler::OnSliderChangeVal() {}
void Handler::OnInstructionClick() {}
void Handler::OnInstructionClose() {}
