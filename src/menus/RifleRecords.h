// The bridge between the gun catalogue (designer data, PlayerAttributes) and the player's
// rifle records in the save file (PlayerSaveableAttributes). Records are matched to rifles
// by position. The save side owns progress: upgrade levels, stats, ownership and skins; the
// catalogue owns names, prices and value tables.
//
// Counts need not agree. A save written before the catalogue grew holds fewer records: the
// saved ones are loaded and the new rifles start from their designer values. A save written
// by a larger catalogue holds more: the extra records are kept untouched, so progress is
// never lost by a catalogue that shrinks and grows back. The same holds for the skin lists
// inside a record.
#pragma once
#include <cstddef>
#include <vector>

#include "core/SaveData.h"
#include "menus/OnceLog.h"
#include "menus/PlayerAttributes.h"

namespace RifleRecords {

/// Brings the catalogue and the records together when the shop starts. With a record for
/// every rifle the catalogue takes the saved values. With records for the first rifles only
/// (the catalogue grew) those are loaded and the new rifles get records of their designer
/// values; with none (first launch) every rifle does. True when the records changed and the
/// file wants saving.
bool Reconcile(std::vector<PlayerSaveableAttributes>& records, std::vector<PlayerAttributes>& rifles, OnceLog& warnings);

/// A fresh record of a rifle's saved fields (lists copied).
PlayerSaveableAttributes RecordOf(const PlayerAttributes& rifle);

/// Copies a record's loaded fields into a rifle; the skin lists element by element as far as
/// both reach. Upgrade levels are held to the rifle's price tables and equipped skins to its
/// skins (warned once each through warnings; rifleIndex names the rifle).
void LoadInto(const PlayerSaveableAttributes& record, PlayerAttributes& rifle, int rifleIndex, OnceLog& warnings);

/// Loads record i into rifle i for every i both lists have.
void LoadAll(const std::vector<PlayerSaveableAttributes>& records, std::vector<PlayerAttributes>& rifles,
             OnceLog& warnings);

/// Replaces the records of the catalogue's rifles with fresh ones, in catalogue order. Records
/// past the catalogue stay, and so do saved skin entries past a rifle's skin lists.
void WriteAll(const std::vector<PlayerAttributes>& rifles, std::vector<PlayerSaveableAttributes>& records);

}  // namespace RifleRecords
