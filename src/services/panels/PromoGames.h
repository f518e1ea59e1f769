// What the cross-promotion tiles show: the publisher labels, the two tile layouts, one game
// of a label, and the game lists shipped with the app. A label's list is
// content/CrossPromotion/Developers/<label>.xml and each game's icon is
// content/CrossPromotion/Icons/<label>/<bundle id>.png.
//
// A list is an XML document whose root element holds one element per game, each with the
// child elements name, bundleid and appid:
//
//     <games>
//       <game><name>Harbor Drift</name><bundleid>com.blueharbor.drift</bundleid><appid>104</appid></game>
//     </games>
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Reflect.h"
#include "platform/UI.h"

/// The publisher labels whose games are promoted; a label's name names its files.
enum class Developers : int { ZarnStudio = 0, NorthPeak = 1, BlueHarbor = 2, IronFox = 3, PaperLantern = 4 };
LONGSHOT_ENUM(Developers, ZarnStudio, NorthPeak, BlueHarbor, IronFox, PaperLantern)

/// Tile layouts: icon and name, or icon only.
enum class Promo : int { Banner = 0, Frame = 1 };
LONGSHOT_ENUM(Promo, Banner, Frame)

/// One promoted game.
struct Games {
    std::string Name;                    ///< shown on a banner tile
    std::shared_ptr<const Sprite> Icon;  ///< the tile's picture
    std::string BundleID;                ///< store package id
    std::string AppID;                   ///< kept with the game, not used
    Games(std::string name, std::shared_ptr<const Sprite> icon, std::string bundleId, std::string appId)
        : Name(std::move(name)), Icon(std::move(icon)), BundleID(std::move(bundleId)), AppID(std::move(appId)) {}
};

/// A game list as read: the games that are complete, and what was wrong with the rest.
struct GameListRead {
    std::vector<Games> games;         ///< in document order
    std::vector<std::string> faults;  ///< one line per entry skipped, or why the list is unusable
};

namespace PromoCatalogue {
/// Resource path of a label's game list.
std::string ListPath(Developers label);
/// Resource folder of a label's icons.
std::string IconFolder(Developers label);
/// Reads a list's text: every complete game whose icon loads from iconFolder, in order; an
/// entry without a name or a valid bundle id, text between the games, or a missing icon is
/// skipped and said in faults.
GameListRead Read(std::string_view xml, const std::string& iconFolder);
/// The games of a label, read on the first call for that label in the process (one warning
/// then if anything was skipped); empty when the list is missing or holds no usable game.
const std::vector<Games>& GamesOf(Developers label);
/// True once the label's list has been read in this process.
bool IsLoaded(Developers label);
}  // namespace PromoCatalogue
