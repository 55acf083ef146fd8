// The sources of a card's details as its citations name them: one no
// citation names any more goes.
#pragma once

#include "store/CardDetails.h"

#include <vector>

// Which of the details' sources some citation names.
std::vector<bool> CitedSources(const TCardDetails &details);
// Removes the sources that were cited before (wasCited) and are cited no
// more, renumbering the citations; a source nothing cited when the card was
// read (written by hand, or for later) stays.
void DropUncitedSources(TCardDetails &details, const std::vector<bool> &wasCited);
