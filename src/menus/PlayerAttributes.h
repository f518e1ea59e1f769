// One rifle of the gun catalogue as the designer sets it up: what the shop shows, what it
// costs, what each upgrade step and skin costs and what it gives the mission. The fields the
// save file keeps (upgrade levels, stats, ownership, skins) are copied in from the player's
// records at shop start (RifleRecords.h); the rest always come from the scene.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "menus/Flag.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Render.h"
#include "platform/UI.h"

/// One rifle of the catalogue.
struct PlayerAttributes {
    std::string Name;                 ///< shown in the shop
    std::string Info;                 ///< shown while the rifle waits for its required level
    Ref<GameObject> PlayerObject;     ///< the model, active only while this rifle is on display
    int Damage = 0;                   ///< damage stat, bar Damage / 100; +5 per bullet level
    int _Range = 0;                   ///< range stat, bar _Range / 100; +5 per scope level
    int Zoom = 0;                     ///< zoom stat, bar Zoom / 100; +6 per scope level
    int Magzine = 0;                  ///< magazine stat, bar Magzine / 100; +5 per magazine level
    bool Locked = false;              ///< the player does not own the rifle
    int cashPrice = 0;                ///< coin price
    Ref<MeshRenderer> _renderer;      ///< the part of the model that wears the rifle skin
    std::vector<std::shared_ptr<const Sprite>> TextureImage;  ///< thumbnail per rifle skin
    std::vector<std::shared_ptr<const Material>> Texture;     ///< rifle skins
    std::vector<Flag> TextureLocked;  ///< per rifle skin: not bought yet
    std::vector<int> TexturePrice;    ///< per rifle skin: coin price
    int MagizeUpdation = 0;           ///< magazine levels bought
    int BulletUpdation = 0;           ///< bullet levels bought
    int ScopeUpdation = 0;            ///< scope levels bought
    std::vector<int> BulletCoins;     ///< price of the next bullet level, by levels bought
    std::vector<int> ScopeCoins;      ///< price of the next scope level, by levels bought
    std::vector<int> MagzineCoins;    ///< price of the next magazine level, by levels bought
    std::vector<float> SliderZoomValue;  ///< mission zoom limit per scope level, at level - 1
    std::vector<int> ClipSize;        ///< mission clip size per magazine level, at level - 1
    std::vector<Flag> BulletTextureBool;  ///< per bullet skin: locked; skin k comes with bullet level k + 1
    int _bulletTextureEquiped = 0;    ///< equipped bullet skin; negative: none
    int gunTextureEquipped = -1;      ///< equipped rifle skin; negative: none
    int LevelRequired = -1;           ///< 1 or more: opens at that level; else bought with coins

    static void Reflect(Reflector<PlayerAttributes>& r);
};
