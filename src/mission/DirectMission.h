// The command line's straight-to-mission start (`--level N --rifle R`, the scenarios'
// startMission): the game state the level selection and the gun shop would leave.
#pragma once

namespace DirectMission {

/// Sets the level, the rifle, the level's coin rewards and the rifle's loadout (magazine, zoom
/// limit, rifle and bullet skins, from the gun catalogue and the save) as the level selection and
/// the gun shop would; the save file is loaded first when it has not been.
void Prepare(int level, int rifle);

}  // namespace DirectMission
