/*
 * Turns a scene's render settings from JSON into a filled RenderSettings, starting from the
 * struct's defaults. Each member is matched by key and passed to a small reader for numbers, flags
 * or colours, which either stores the value or adds a line to the problems list. A bad member
 * therefore never stops the rest from being read, and the caller gets a usable result in every
 * case. The haze colour is settled last, since it can depend on the horizon colour.
 */
#include "engine/render/RenderSettings.h"

#include "engine/render/MaterialJson.h"

RenderSettings RenderSettings::FromJson(const nlohmann::json& j, std::vector<std::string>& problems) {
    RenderSettings s;
    // Null counts as no settings at all: plain defaults, and no problem reported.
    if (j.is_null()) return s;
    if (!j.is_object()) {
        problems.push_back("render settings must be an object");
        return s;
    }
    bool fogColorGiven = false;
    auto number = [&](const std::string& key, const nlohmann::json& v, float lo, float hi, float& out) {
        // Limits are inclusive; a refused value leaves out as it was.
        if (!v.is_number() || v.get<float>() < lo || v.get<float>() > hi)
            problems.push_back("render setting \"" + key + "\" must be a number in " + std::to_string(lo) + ".." +
                               std::to_string(hi));
        else
            out = v.get<float>();
    };
    auto flag = [&](const std::string& key, const nlohmann::json& v, bool& out) {
        if (!v.is_boolean()) problems.push_back("render setting \"" + key + "\" must be true or false");
        else out = v.get<bool>();
    };
    auto colour = [&](const std::string& key, const nlohmann::json& v, Color& out) {
        std::string err;
        if (!ParseColorJson(v, out, err)) problems.push_back("render setting \"" + key + "\": " + err);
    };
    for (const auto& [key, v] : j.items()) {
        if (key == "skyTop") colour(key, v, s.skyTop);
        else if (key == "skyHorizon") colour(key, v, s.skyHorizon);
        else if (key == "skyGround") colour(key, v, s.skyGround);
        else if (key == "ambientSky") colour(key, v, s.ambientSky);
        else if (key == "ambientGround") colour(key, v, s.ambientGround);
        else if (key == "ambientIntensity") number(key, v, 0, 10, s.ambientIntensity);
        else if (key == "fog") flag(key, v, s.fog);
        else if (key == "fogColor") {
            colour(key, v, s.fogColor);
            fogColorGiven = true;
        } else if (key == "fogStart") number(key, v, 0, 100000, s.fogStart);
        else if (key == "fogDensity") number(key, v, 0, 1, s.fogDensity);
        else if (key == "shadows") flag(key, v, s.shadows);
        else if (key == "shadowDistance") number(key, v, 1, 10000, s.shadowDistance);
        else if (key == "shadowMapSize") {
            // The reader works on floats, so the size goes through one. It is seeded with the
            // current size so that a refused value writes the same number back; 1024.7 is cut to
            // 1024.
            float f = (float)s.shadowMapSize;
            number(key, v, 256, 8192, f);
            s.shadowMapSize = (int)f;
        } else if (key == "sunDirection" || key == "sunEuler") {
            // Both keys fill the same field, so if both are present the one visited later wins.
            if (v.is_array() && v.size() == 3 && v[0].is_number() && v[1].is_number() && v[2].is_number())
                s.sunEuler = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
            else
                problems.push_back("render setting \"" + key + "\" must be Euler degrees [x, y, z]");
        } else if (key == "sunColor") colour(key, v, s.sunColor);
        else if (key == "sunIntensity") number(key, v, 0, 10, s.sunIntensity);
        else if (key == "sunDisc") flag(key, v, s.sunDisc);
        else if (key == "exposure") number(key, v, 0.05f, 20, s.exposure);
        else problems.push_back("unknown render setting \"" + key + "\"");
    }
    // Has to wait for the end of the loop, when skyHorizon has its final value. A scene that sets
    // only the horizon gets matching haze.
    if (!fogColorGiven) s.fogColor = s.skyHorizon;
    return s;
}
