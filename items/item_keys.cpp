// The item key buffers.
#include "items/item_keys.h"

item_group_key item_order_key = {};
item_group_key item_id_key = {};
