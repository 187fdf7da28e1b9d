// The title of a demo's Buy menu item, with the store's price: the sale price
// when the store has one other than 0, else the regular price. A whole number
// of dollars shows as "$12.00", any other price as the text the store sent.
// The demos list's row menu and the game manager's context menu both use it.
#pragma once

#include <string>

// The prices are the record's texts as the server sent them; an absent or
// non-numeric text reads as 0, so a demo without prices offers "$0.00".
std::string CLBuyNowTitle(const std::string& salePrice, const std::string& regularPrice);
