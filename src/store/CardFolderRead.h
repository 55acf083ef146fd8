// Reading a card through an open descriptor of its folder, for a caller that
// opens each card folder anyway (the tree check lists every one): the file is
// found from the folder, with no path walked again.
#pragma once

#include "store/CardStore.h"

#include <string_view>

// Reads person.ini inside folder, a descriptor of the card folder named
// identifier (opened with O_NOFOLLOW, so it is that very folder), into record
// as TCardReader::Load would. False, with the record in no defined state, when
// this way cannot tell what Load gives (a blank identifier, a person.ini that
// is a link, a failed open or read): the caller then uses Load.
bool LoadPersonInFolder(int folder, std::string_view identifier, TPersonRecord &record,
                        TPersonFields fields = TPersonFields::All);
