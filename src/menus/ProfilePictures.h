// The player's avatar and flag pictures, picked by the numbers kept in the preferences.
#pragma once
#include <memory>
#include <string>
#include <vector>

struct Sprite;

namespace ProfilePictures {
/// The pictures of one designer list (a flag or avatar set).
using List = std::vector<std::shared_ptr<const Sprite>>;
/// Picture `number` of `pictures`. A number the list does not hold (an old or edited
/// preference) gives picture 0, with one warning per list and number naming `listName`;
/// an empty list gives none.
std::shared_ptr<const Sprite> Pick(const List& pictures, int number, const std::string& listName);
/// True when `number` names a picture of the list.
bool Holds(const List& pictures, int number);
}  // namespace ProfilePictures
