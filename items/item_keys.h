// The library's two key buffers for item keys 1 and 2. Both are filled anew
// before each use and touched only while the table lock is held.
#pragma once

#include "items/item_record.h"

// Key 1 of the item table: the group and an order, for listing a group's items.
extern item_group_key item_order_key;
// Key 2 of the item table: the group and an id, for finding one item.
extern item_group_key item_id_key;
