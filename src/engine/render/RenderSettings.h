// The scene's look: sky, ambient light, haze and shadows, from "settings": {"render": {...}}.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/Math.h"

/// Scene-wide drawing settings.
struct RenderSettings {
    Color skyTop{0.32f, 0.55f, 0.86f, 1};       ///< sky colour overhead
    Color skyHorizon{0.80f, 0.87f, 0.93f, 1};   ///< sky colour at the horizon (also the haze colour)
    Color skyGround{0.42f, 0.42f, 0.40f, 1};    ///< below the horizon
    Color ambientSky{0.50f, 0.58f, 0.70f, 1};   ///< ambient light from above
    Color ambientGround{0.30f, 0.27f, 0.23f, 1};///< ambient light from below
    float ambientIntensity = 1;                 ///< ambient factor
    bool fog = true;                            ///< distance haze on
    Color fogColor{0.80f, 0.87f, 0.93f, 1};     ///< haze colour (defaults to the horizon)
    float fogStart = 40;                        ///< haze starts this far from the camera
    float fogDensity = 0.0035f;                 ///< haze thickness per unit beyond the start
    bool shadows = true;                        ///< sun shadows on
    float shadowDistance = 120;                 ///< shadowed range of a 60-degree camera
    int shadowMapSize = 2048;                   ///< shadow map side in texels
    Vector3 sunEuler{50, -30, 0};               ///< sun direction when the scene has no Light
    Color sunColor{1.0f, 0.96f, 0.88f, 1};      ///< sun colour when the scene has no Light
    float sunIntensity = 1.0f;                  ///< sun brightness when the scene has no Light
    bool sunDisc = true;                        ///< draw the sun in the sky
    float exposure = 1.0f;                      ///< overall brightness before the tone curve

    /// Reads the members present in j over the defaults; unknown or malformed members are
    /// reported in problems and skipped.
    static RenderSettings FromJson(const nlohmann::json& j, std::vector<std::string>& problems);
};
