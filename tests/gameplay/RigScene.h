// A mission rig as the gameplay scene builds one, for the tests of the aim ray and the controls:
// the camera rig with its shooter input and rifle holder on the root, the view camera under a
// head with the aim ray beside it, the three locked buttons, and a bare handler for the shot's
// blackboard.
#pragma once
#include <string>

namespace rigscene {

/// The rig's objects as scene JSON (to go inside "objects": [...]); `rigFields` adds fields of
/// the shooter input, `rifles` children of the rig (rifle objects), `active` the rig's flag.
inline std::string Rig(const std::string& rigFields = "", const std::string& rifles = "", bool active = true) {
    std::string input = R"({"type": "FPSInputController", "fields": {"Laserpoint": "#laser/LaserPointer",
        "aimButton": "#scopeButton/Button", "reloadButton": "#reloadButton/Button", "fireButton": "#fireButton/Button",
        "Source": "#rig/AudioSource", "zoomclip": "synth:music")" +
                        (rigFields.empty() ? "" : ", " + rigFields) + "}}";
    return std::string(R"({"id": "rig", "name": "Rig", "layer": 2, "active": )") + (active ? "true" : "false") +
           R"(, "components": [
        {"type": "CharacterController"}, {"type": "FPSController"}, )" + input + R"(,
        {"type": "GunHanddle", "fields": {"FPScamera": "#view/Camera"}},
        {"type": "AudioSource", "fields": {"playOnAwake": false}}],
      "children": [{"id": "head", "name": "Head", "layer": 2, "position": [0, 1.7, 0], "children": [
          {"id": "view", "name": "FPSCamera", "tag": "MainCamera", "layer": 2, "components": [{"type": "Camera", "fields": {"fieldOfView": 40}}],
           "children": [{"id": "laser", "name": "Laser", "layer": 2, "components": [
               {"type": "LaserPointer", "fields": {"Length": 1000, "FpsPlayer": "#rig"}}]}]}]})" +
           (rifles.empty() ? "" : ", " + rifles) + R"(]},
      {"id": "scopeButton", "name": "ScopeButton", "components": [{"type": "Button"}]},
      {"id": "reloadButton", "name": "ReloadButton", "components": [{"type": "Button"}]},
      {"id": "fireButton", "name": "FireButton", "components": [{"type": "Button"}]},
      {"name": "Handler", "components": [{"type": "Handler"}]})";
}

}  // namespace rigscene
